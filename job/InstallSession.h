#pragma once

#include "job/CDownloadInstaller.h"
#include "job/InstallRecords.h"
#include "job/ProgressFormula.h"
#include "job/StageMachine.h"
#include "util/StatusCallback.h"
#include "util/Stopwatch.h"

#include <optional>
#include <string>

// One installation, from the chosen folder to its records, the same for every front end (the
// silent mode, the main window): choose the folder, validate it, configure and start the
// download-and-install job, follow its reports to an outcome (progress, the product's facts,
// task events, records). The front end shows the reports and says what an outcome means to its
// user.
//
//   silent run: ProposedFolder ─> FolderIsUsable ─┐
//   window:     FolderCanBeMade ─> HasRoomFor ────┴─> InstallSession(...)
//                                                     ─> Start ─> Follow(report)...
//
// Threads: the job's reports reach `post` on its workers; the front end hands each one to Follow
// on its own thread, where everything else of the session runs too.
class InstallSession {
public:
    using Outcome = JobOutcome; // Installed is recorded before it is returned

    // What an installation takes from the installer's settings (composed by the front end).
    struct Settings {
        std::wstring downloadUrl;
        double downloadScale = 0.7; // the part of the bar that the download fills
        CDownloadInstaller::Options job;
    };

    struct Report {
        int code;
        double value;
        std::wstring text;
    };

    // The folder proposed for an installation: `requested` (made absolute: recorded whole, a
    // later run from elsewhere finds it) when given, else the recorded folder, else the default.
    // Where a fresh installation goes: the user's own data folder, unless the installer runs
    // with administrator rights for a console user who is no administrator (set up by an
    // administrator for someone else): then the folder for every user of the machine.
    static std::wstring DefaultFolder();
    static std::wstring DefaultFolderFor(bool consoleUserIsAdmin, bool elevated);
    static std::wstring ProposedFolder(const std::wstring& requested, const InstallRecord& record);

    // Creates the folder's missing levels; true when it is a folder this process can write and
    // its volume has at least 1 GiB free.
    static bool FolderIsUsable(const std::wstring& folder);
    // The two halves of that: the folder is there (made when missing) and writable; the file
    // system it is on (or will be on) has at least 1 GiB free.
    static bool FolderCanBeMade(const std::wstring& folder);
    static bool HasRoomFor(const std::wstring& folder);

    // The previous version is removed first unless the installation goes over it in its own
    // folder, where it allows that.
    InstallSession(const Settings& settings, std::wstring folder, const InstallRecord& record,
                   bool desktopShortcut, bool startMenuShortcut, StatusCallback post);

    void Start();

    // What the report means for the installation; the outcome once one is decided.
    std::optional<Outcome> Follow(const Report& report);

    // The overall progress after the reports so far, 0 to 100.
    int Percent() const { return m_Percent; }

    // No stage starts another from now on (see CDownloadInstaller::StopAdvancing).
    CDownloadInstaller::Stage StopAdvancing();
    void StopChildren(bool force) { m_Job.StopChildren(force); }

    std::wstring PackagePath() const { return m_Job.PackagePath(); }

private:
    std::wstring m_Folder;
    ProgressFormula m_Progress;
    int m_Percent = 0;
    std::wstring m_UninstallEntry;
    Stopwatch m_Download;
    bool m_Stopped = false;
    CDownloadInstaller m_Job; // last: it goes first, its workers with it
};
