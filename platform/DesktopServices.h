#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

// What the desktop offers an application beyond its windows: opening addresses and files with
// the user's own programs, and asking the user for a folder.
namespace platform {

// Opens an address with the desktop's handler for it, without waiting: through the desktop
// portal (org.freedesktop.portal.OpenURI on the session bus), else xdg-open. False when neither
// took it. On Windows through the shell's "open", for http, https and file addresses and for
// paths of what exists; anything else is refused.
bool OpenWithDesktop(const std::wstring& target);

struct FolderChoice {
    bool available = false;             // a chooser could be shown
    std::optional<std::wstring> folder; // what the user chose; nothing when cancelled
};

class Process;

// The desktop's folder chooser, which another thread may close: the desktop portal's
// (org.freedesktop.portal.FileChooser, directory mode), else zenity's folder dialog; on Windows
// the system's file dialog in folder mode.
class FolderChooser {
public:
    FolderChooser() = default;
    FolderChooser(const FolderChooser&) = delete;
    FolderChooser& operator=(const FolderChooser&) = delete;

    // Asks the user for a folder, starting at `start`. Blocks until the user answers or Cancel
    // is called; run it off the UI thread, once.
    FolderChoice Choose(const std::wstring& title, const std::wstring& start);

    // Any thread, any time: the chooser closes (or never opens) and Choose returns within a
    // fraction of a second with no folder.
    void Cancel();

private:
    bool Cancelled() const { return m_Cancelled.load(); }

    std::atomic<bool> m_Cancelled{false};
#ifndef _WIN32
    std::optional<FolderChoice> AskPortal(const std::string& title, const std::string& start);
    FolderChoice AskZenity(const std::wstring& title, const std::wstring& start);

    std::mutex m_Lock;           // guards m_Zenity against Cancel
    Process* m_Zenity = nullptr; // while zenity runs
#endif
};

// A folder chooser that nobody cancels.
FolderChoice ChooseFolder(const std::wstring& title, const std::wstring& start);

} // namespace platform
