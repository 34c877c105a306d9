/*
 * Maps an installation's outcome to the silent run's exit codes and carries out one request to
 * end. Request either ends at once or waits for a running removal or installation. OnDeadline
 * first asks the children to stop, then forces them. ExitCode chooses between the outcome's code
 * and 128 + the signal.
 */
#include "job/StopPolicy.h"

int OutcomeExitCode(InstallSession::Outcome outcome)
{
    switch (outcome) {
    case InstallSession::Outcome::Installed:
        return kSilentInstalled;
    case InstallSession::Outcome::DownloadFailed:
        return kSilentDownloadFailed;
    case InstallSession::Outcome::InstallFailed:
        return kSilentInstallFailed;
    default:
        return kSilentUninstallFailed;
    }
}

StopPolicy::Step StopPolicy::Request(int signal, InstallSession* session)
{
    // Only the first request counts: a second signal keeps the first one's number.
    if (m_Signal != 0)
        return Step::AlreadyEnding;
    m_Signal = signal;
    if (session != nullptr) {
        switch (session->StopAdvancing()) {
        case JobStage::Removing:
        case JobStage::Installing:
            // A package half run would leave half a product.
            return Step::AwaitOutcome;
        default:
            break;
        }
    }
    m_CutShort = true; // a download, or nothing yet: nothing to leave unfinished
    return Step::EndNow;
}

std::optional<std::chrono::milliseconds> StopPolicy::OnDeadline(InstallSession& session)
{
    m_CutShort = true;
    // The first deadline passes false (ask) and waits kStopGrace; the second passes true (force).
    session.StopChildren(m_Forcing);
    if (m_Forcing)
        return std::nullopt; // an ended child's outcome follows
    m_Forcing = true;
    return kStopGrace;
}

int StopPolicy::ExitCode(std::optional<InstallSession::Outcome> outcome) const
{
    // With SIGTERM (15): Installed reached by itself gives 0; a stage cut short, or no outcome,
    // gives 143.
    if (m_Signal != 0 && (m_CutShort || !outcome || *outcome == InstallSession::Outcome::Stopped))
        return 128 + m_Signal;
    return outcome ? OutcomeExitCode(*outcome) : 0;
}
