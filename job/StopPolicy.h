#pragma once

#include "job/InstallSession.h"

#include <chrono>
#include <optional>

// The exit code of a run that ended with an installation's outcome: the silent run's codes,
// which the window uses too when it ended on losing its display.
inline constexpr int kSilentInstalled = 0;
inline constexpr int kSilentDownloadFailed = 2;
inline constexpr int kSilentInstallFailed = 3;
inline constexpr int kSilentUninstallFailed = 4;
int OutcomeExitCode(InstallSession::Outcome outcome);

// What an installation under way becomes when the process is asked to end (SIGTERM, SIGINT,
// SIGHUP, the display gone), the same for every front end: a download, or nothing yet, ends at
// once; a removal or installation that runs is left to finish for kFinishGrace, then asked to
// stop, and kStopGrace later ended. Its outcome then comes as usual, so that an installed
// product is recorded. The front end keeps the time: it calls OnDeadline when a wait runs out.
class StopPolicy {
public:
    static constexpr std::chrono::milliseconds kFinishGrace{60000};
    static constexpr std::chrono::milliseconds kStopGrace{5000};

    enum class Step {
        AlreadyEnding, // a request is being carried out: nothing more to do
        EndNow,        // nothing runs that must finish
        AwaitOutcome,  // wait for the session's outcome, kFinishGrace at most
    };
    // A request to end with `signal`; `session` is the installation under way, if any.
    Step Request(int signal, InstallSession* session);

    // The running stage took its time: asks it to stop, or ends it. The next wait, or nothing
    // when the stage was ended (its outcome follows).
    std::optional<std::chrono::milliseconds> OnDeadline(InstallSession& session);

    bool IsEnding() const { return m_Signal != 0; }
    int Signal() const { return m_Signal; }
    // The exit code of a run that ended on request with `outcome` (nothing: none came): the
    // outcome's own when its stage ended by itself, else 128 + the signal.
    int ExitCode(std::optional<InstallSession::Outcome> outcome) const;

private:
    int m_Signal = 0;
    bool m_CutShort = false; // a stage was stopped before its end
    bool m_Forcing = false;  // the next deadline ends the stage
};
