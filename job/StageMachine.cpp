#include "job/StageMachine.h"

#include "util/StatusCallback.h"

namespace {

// Per report: its log line, the action and the stage it leads to when the job is in the stage
// it advances from, the log line after the action, and the outcome it decides.
struct Row {
    int code;
    const wchar_t* log;
    JobStage from; // the stage a start of the next one comes from; None: any stage, no start
    JobAction action;
    JobStage to; // the stage after the action; None: unchanged
    const wchar_t* logAfter;
    std::optional<JobOutcome> outcome;
};

constexpr JobStage kAny = JobStage::None;
constexpr JobStage kSame = JobStage::None;

// clang-format off
constexpr Row kRows[] = {
    {report::kDownloadStarted,  L"DL_CODE_START\r\n",    kAny, JobAction::MakeInstallFolder, kSame, nullptr, std::nullopt},
    {report::kDownloadProgress, L"DL_CODE_PROGRESS\r\n", kAny, JobAction::None, kSame, nullptr, std::nullopt},
    {report::kDownloaded,       L"DOWNLOAD_SUCCESS\r\n", JobStage::Downloading, JobAction::StartInstaller, JobStage::Installing,
                                L"DL_CODE_SUCCESS\r\n", std::nullopt},
    {report::kDownloadFailed,   L"DL_CODE_FAIL\r\n",     kAny, JobAction::RemovePackage, kSame, nullptr, JobOutcome::DownloadFailed},
    {report::kInstallStarted,   L"IST_CODE_START\r\n",   kAny, JobAction::None, kSame, nullptr, std::nullopt},
    {report::kInstallProgress,  L"DL_CODE_SUCCESS\r\n",  kAny, JobAction::None, kSame, nullptr, std::nullopt},
    {report::kInstalled,        L"INSTALL_SUCCESS\r\n",  kAny, JobAction::RemovePackage, kSame, nullptr, JobOutcome::Installed},
    {report::kInstallFailed,    L"IST_CODE_FAIL\r\n",    kAny, JobAction::RemovePackage, kSame, nullptr, JobOutcome::InstallFailed},
    {report::kRemoveProgress,   L"DL_CODE_SUCCESS\r\n",  kAny, JobAction::None, kSame, nullptr, std::nullopt},
    {report::kRemoved,          L"INSTALL_SUCCESS\r\n",  JobStage::Removing, JobAction::StartDownload, JobStage::Downloading,
                                nullptr, std::nullopt},
    {report::kRemoveFailed,     L"IST_CODE_FAIL\r\n",    kAny, JobAction::None, kSame, nullptr, JobOutcome::RemoveFailed},
};
// clang-format on

const Row* RowOf(int code)
{
    for (const Row& row : kRows) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

} // namespace

JobStep Transition(JobStage stage, bool stopping, int code)
{
    const Row* row = RowOf(code);
    if (row == nullptr)
        return {stage}; // a fact about the product: the owner's business
    JobStep step{stage, JobAction::None, row->log, row->logAfter};
    // A stage starts once, from the stage before it, and not once the job is stopping.
    if (row->from != kAny && (row->from != stage || stopping))
        return step;
    step.action = row->action;
    if (row->to != kSame)
        step.next = row->to;
    return step;
}

std::optional<JobOutcome> OutcomeOf(int code, bool stopped)
{
    if (code == report::kRemoved && stopped)
        return JobOutcome::Stopped; // removed; the download was not to start
    const Row* row = RowOf(code);
    return row != nullptr ? row->outcome : std::nullopt;
}

const wchar_t* StageName(JobStage stage)
{
    static constexpr const wchar_t* kNames[] = {L"None", L"Removing", L"Downloading",
                                                L"Installing"};
    return kNames[static_cast<int>(stage)];
}
