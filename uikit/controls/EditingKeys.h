#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace uikit {

// The Ctrl shortcuts both text boxes share: select all, copy, cut, paste, undo and redo. The
// keys are read here once; each box says what they do to its text.
class EditingKeys {
public:
    virtual ~EditingKeys() = default;

    // Ctrl + `key` (`shift` held or not): true when it is one of the shortcuts, carried out.
    bool OnShortcut(std::uintptr_t key, bool shift);

protected:
    virtual void SelectAll() = 0;
    // The selection as it may leave the box: nothing when there is none, or in a password box.
    virtual std::optional<std::wstring> CopyableSelection() const = 0;
    // After a copy: the selection goes, unless the box is read-only.
    virtual void CutSelection() = 0;
    virtual void Paste(std::wstring_view text) = 0;
    virtual void UndoOrRedo(bool redo) = 0;
};

} // namespace uikit
