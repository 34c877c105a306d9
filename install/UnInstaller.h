#pragma once

#include "install/StoppableChild.h"
#include "util/StatusCallback.h"
#include "util/Thread.h"

#include <memory>
#include <string>

// Runs a copy of the previous version's uninstaller silently and reports 5002 (started and
// progress), then one outcome: 5003 removed or 5004 failed.
class UnInstaller {
public:
    UnInstaller(StatusCallback report, std::wstring uninstallerPath, std::wstring oldFolder);
    ~UnInstaller(); // waits for the run

    // Starts the run on a worker named "UnInstaller"; once per object; returns at once.
    void Start();
    std::wstring BuildCommandLine() const;
    void Run();

    // Parses one chunk of status output: 0 nothing decisive, 1 removed, 1000 failed. Only the
    // first decisive line of a run counts; later ones are ignored.
    int ParseStatus(const std::wstring& text);

    // Any thread: asks the running uninstaller to stop, or with `force` ends it.
    void Stop(bool force);

private:
    StatusCallback m_Report;
    std::wstring m_UninstallerPath;
    std::wstring m_OldFolder;
    std::wstring m_CommandLine;
    unsigned m_OutputCodePage = 0;
    bool m_Decided = false; // a decisive line was seen in this run
    StoppableChild m_Child;
    std::unique_ptr<Utils::Thread> m_Worker;
};
