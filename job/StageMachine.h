#pragma once

#include <optional>

// The download-and-install job as a stage machine: the one place that says what each report
// means, which stage the job is in after it and what starts next. Every stage's worker hands
// its reports to Transition (under the job's lock, so that a request to stop is ordered against
// the start of a stage); the owner, on its own thread, asks OutcomeOf whether a report ends the
// installation.
//
//   None ─┬─> Removing ──5003──> Downloading ──1003──> Installing
//         └──────────────────────┘
//
// A failure (1004, 2004, 5004) or the end (2003) keeps the stage it came from: a request to
// stop that meets it still knows whether a package was running.

enum class JobStage { None, Removing, Downloading, Installing };

// What the job does on a report, on the worker that reported it.
enum class JobAction {
    None,
    MakeInstallFolder, // the download starts: the folder it writes into is made
    StartDownload,     // the previous version is gone
    StartInstaller,    // the package is in place
    RemovePackage,     // the package is no longer needed (installed, failed, or broken)
};

// How an installation ends.
enum class JobOutcome {
    Installed,      // 2003
    DownloadFailed, // 1004
    InstallFailed,  // 2004
    RemoveFailed,   // 5004
    Stopped,        // stopped after the previous version was removed (5003)
};

struct JobStep {
    JobStage next;
    JobAction action = JobAction::None;
    const wchar_t* log = nullptr;      // the job log's line for the report, if any
    const wchar_t* logAfter = nullptr; // and the one after the action
};

// The step for `code` in `stage`; `stopping`: no stage starts another any more.
JobStep Transition(JobStage stage, bool stopping, int code);

// The outcome a report decides, if any; `stopped`: the owner asked the job to stop.
std::optional<JobOutcome> OutcomeOf(int code, bool stopped);

const wchar_t* StageName(JobStage stage);
