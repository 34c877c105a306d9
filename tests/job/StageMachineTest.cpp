/*
 * Checks the job's stage machine from tables alone, with no worker, mailbox or thread involved.
 * Transition takes the current stage, whether the owner is stopping, and a report code. It returns
 * the next stage, an action for the caller to run, and up to two log lines. OutcomeOf takes a
 * report code and the stopped flag and returns the job's outcome, or none while the job goes on.
 */
#include "job/StageMachine.h"

#include "util/StatusCallback.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Turns a null log pointer into empty text, so a step with no log line matches a row expecting
// nullptr, and a mismatch prints as text rather than as two addresses.
std::wstring Text(const wchar_t* line)
{
    return line != nullptr ? line : L"";
}

TEST(StageMachineTest, EachReportLeadsToItsStageActionAndLogLines)
{
    using enum JobStage;
    using A = JobAction;
    // One row per input: stage, stopping and code go in, and next, action, log and logAfter must
    // come out. logAfter is the second line written for the report, or null when there is none.
    struct Case {
        JobStage stage;
        bool stopping;
        int code;
        JobStage next;
        JobAction action;
        const wchar_t* log;
        const wchar_t* logAfter;
    };
    // The stopping rows show that a stopping job never moves on or starts the next worker:
    // kDownloaded stays in Downloading and kRemoved stays in Removing. A failed download or
    // install still removes its package, even while stopping. A report that arrives outside its
    // own stage only logs. Examples are kDownloaded while Installing and kRemoved while
    // Downloading. So a repeated report cannot start the installer or the download a second time.
    const Case cases[] = {
        // The download: the folder is made as it starts; the package in place starts the run.
        {Downloading, false, report::kDownloadStarted, Downloading, A::MakeInstallFolder,
         L"DL_CODE_START\r\n", nullptr},
        {Downloading, false, report::kDownloadProgress, Downloading, A::None,
         L"DL_CODE_PROGRESS\r\n", nullptr},
        {Downloading, false, report::kDownloaded, Installing, A::StartInstaller,
         L"DOWNLOAD_SUCCESS\r\n", L"DL_CODE_SUCCESS\r\n"},
        {Downloading, true, report::kDownloaded, Downloading, A::None, L"DOWNLOAD_SUCCESS\r\n",
         L"DL_CODE_SUCCESS\r\n"},
        {Installing, false, report::kDownloaded, Installing, A::None, L"DOWNLOAD_SUCCESS\r\n",
         L"DL_CODE_SUCCESS\r\n"},
        {Downloading, false, report::kDownloadFailed, Downloading, A::RemovePackage,
         L"DL_CODE_FAIL\r\n", nullptr},
        {Downloading, true, report::kDownloadFailed, Downloading, A::RemovePackage,
         L"DL_CODE_FAIL\r\n", nullptr},
        // The package run: its end, either way, removes the package; the stage stays.
        {Installing, false, report::kInstallStarted, Installing, A::None, L"IST_CODE_START\r\n",
         nullptr},
        {Installing, false, report::kInstallProgress, Installing, A::None, L"DL_CODE_SUCCESS\r\n",
         nullptr},
        {Installing, false, report::kInstalled, Installing, A::RemovePackage,
         L"INSTALL_SUCCESS\r\n", nullptr},
        {Installing, true, report::kInstallFailed, Installing, A::RemovePackage,
         L"IST_CODE_FAIL\r\n", nullptr},
        // The previous version's removal: its success starts the download, once.
        {Removing, false, report::kRemoveProgress, Removing, A::None, L"DL_CODE_SUCCESS\r\n",
         nullptr},
        {Removing, false, report::kRemoved, Downloading, A::StartDownload, L"INSTALL_SUCCESS\r\n",
         nullptr},
        {Removing, true, report::kRemoved, Removing, A::None, L"INSTALL_SUCCESS\r\n", nullptr},
        {Downloading, false, report::kRemoved, Downloading, A::None, L"INSTALL_SUCCESS\r\n",
         nullptr},
        {Removing, false, report::kRemoveFailed, Removing, A::None, L"IST_CODE_FAIL\r\n", nullptr},
        // Facts about the product, and codes the job does not know, change nothing.
        {Installing, false, report::kInstallPath, Installing, A::None, nullptr, nullptr},
        {Installing, false, report::kMessage, Installing, A::None, nullptr, nullptr},
        {None, false, 4242, None, A::None, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Each failure is labelled with the stage name, the code's number and " stopping" when
        // that flag is set, so the broken row can be found among the loop's many checks.
        const JobStep step = Transition(c.stage, c.stopping, c.code);
        const std::wstring where = std::wstring(StageName(c.stage)) + L" " +
                                   std::to_wstring(c.code) + (c.stopping ? L" stopping" : L"");
        EXPECT_EQ(step.next, c.next) << where;
        EXPECT_EQ(step.action, c.action) << where;
        EXPECT_EQ(Text(step.log), Text(c.log)) << where;
        EXPECT_EQ(Text(step.logAfter), Text(c.logAfter)) << where;
    }
}

// kInstalled gives Installed whether or not the job was stopped. kRemoved gives an outcome only
// when stopped, because otherwise the table above moves on to Downloading. Reports from the middle
// of a job, such as kDownloaded, and facts such as kInstallPath give nullopt, meaning the job has
// not ended.
TEST(StageMachineTest, OutcomesComeFromTheEndsOfTheStages)
{
    struct Case {
        int code;
        bool stopped;
        std::optional<JobOutcome> outcome;
    };
    const Case cases[] = {
        {report::kInstalled, false, JobOutcome::Installed},
        {report::kInstalled, true, JobOutcome::Installed},
        {report::kDownloadFailed, false, JobOutcome::DownloadFailed},
        {report::kInstallFailed, true, JobOutcome::InstallFailed},
        {report::kRemoveFailed, false, JobOutcome::RemoveFailed},
        // Removed while the owner stopped the job: the download was not to start.
        {report::kRemoved, true, JobOutcome::Stopped},
        {report::kRemoved, false, std::nullopt},
        {report::kDownloaded, false, std::nullopt},
        {report::kInstallPath, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutcomeOf(c.code, c.stopped), c.outcome)
            << c.code << (c.stopped ? " stopped" : "");
}

} // namespace
