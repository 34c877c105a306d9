#pragma once

#include <optional>
#include <string>

// What the desktop offers an application beyond its windows: opening addresses and files with
// the user's own programs, and asking the user for a folder.
namespace platform {

// Opens an address with the desktop's handler for it, without waiting: through the desktop
// portal (org.freedesktop.portal.OpenURI on the session bus), else xdg-open. False when neither
// took it.
bool OpenWithDesktop(const std::wstring& target);

struct FolderChoice {
    bool available = false;             // a chooser could be shown
    std::optional<std::wstring> folder; // what the user chose; nothing when cancelled
};

// Asks the user for a folder with the desktop's chooser, starting at `start`: the desktop
// portal's (org.freedesktop.portal.FileChooser, directory mode), else zenity's folder dialog.
// Blocks until the user answers; run it off the UI thread.
FolderChoice ChooseFolder(const std::wstring& title, const std::wstring& start);

} // namespace platform
