#pragma once

#include "util/StatusCallback.h"
#include "util/Thread.h"

#include "install/StoppableChild.h"

#include <functional>
#include <memory>
#include <string>

// Runs the downloaded product package silently and follows its status output, reporting 2001
// to 2004 for the installation's stages and 3000 to 3009 for facts about the installed product.
class PackageInstaller {
public:
    PackageInstaller(StatusCallback report, std::wstring packageCommand, std::wstring installFolder,
                     bool desktopShortcut, bool startMenuShortcut, bool adminAct);
    ~PackageInstaller(); // waits for a run in progress

    // Starts a run on a worker named "ABDEF" after the previous run has ended; returns at once.
    void Start();
    std::wstring BuildCommandLine() const;

    // The worker's body; every result leaves through the report function.
    void Run();

    // Parses one chunk of status output: 0 nothing decisive, 1 installed, 1000 failed. Only the
    // first decisive line of a run counts; later ones are ignored.
    int ParseStatus(const std::wstring& text);

    // Any thread: asks the running package to stop, or with `force` ends it. Its outcome is
    // reported as usual.
    void Stop(bool force);

    // Set by the job before each start; not touched during a run.
    std::wstring m_InstallFolder;
    std::wstring m_InstCmd; // extra installer arguments, appended as they are
    bool m_DesktopShortcut;
    bool m_StartMenuShortcut;
    bool m_AdminAct;
    // Called on the worker once the package has ended, before the reports that follow its end.
    std::function<void()> m_Ended;

    static constexpr int kInstalled = 1;
    static constexpr int kFailed = 1000;
    // The value of the failure report of a package killed by a signal before a decisive line.
    static constexpr double kKilledWithoutOutcome = 3.0;

private:
    StatusCallback m_Report;
    std::wstring m_PackageCommand; // the package path in double quotes
    std::wstring PackagePath() const;

    std::wstring m_CommandLine;
    unsigned m_OutputCodePage = 0;
    bool m_Decided = false; // a decisive line was seen in this run
    StoppableChild m_Child;
    std::unique_ptr<Utils::Thread> m_Worker;
};
