/*
 * Maps a Ctrl shortcut to the box's own editing hooks, with copy and cut going through the system
 * clipboard; Ctrl+Shift+Z redoes like Ctrl+Y.
 */
#include "uikit/controls/EditingKeys.h"

#include "platform/Window.h"

namespace uikit {

bool EditingKeys::OnShortcut(std::uintptr_t key, bool shift)
{
    switch (key) {
    case 'A':
        SelectAll();
        return true;
    case 'C':
    case 'X':
        if (const std::optional<std::wstring> selection = CopyableSelection()) {
            platform::SetClipboardText(*selection);
            if (key == 'X')
                CutSelection();
        }
        // Consumed even when nothing could be copied, as in a password box.
        return true;
    case 'V':
        Paste(platform::GetClipboardText());
        return true;
    case 'Z':
        UndoOrRedo(shift);
        return true;
    case 'Y':
        UndoOrRedo(true);
        return true;
    default:
        return false;
    }
}

} // namespace uikit
