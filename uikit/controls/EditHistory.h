#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

// What was done to a text box's text, to undo and redo: each change replaced `removed` at
// `at` by `inserted`. Typing a word, deleting a run with Backspace or Delete, and replacing a
// selection by what is typed over it are one change each, as a user undoes them.
class EditHistory {
public:
    struct Change {
        std::size_t at = 0;
        std::wstring removed;
        std::wstring inserted;
        std::size_t anchor = 0; // the selection before the change
        std::size_t caret = 0;
    };

    void Record(std::size_t at, std::wstring_view removed, std::wstring_view inserted,
                std::size_t anchor, std::size_t caret);
    // The change to take back (put `removed` in place of `inserted` at `at`), or null; it
    // moves to the redo side.
    const Change* Undo();
    // The change to make again, or null; it moves back to the undo side.
    const Change* Redo();
    void Clear();
    bool CanUndo() const { return !m_Done.empty(); }
    bool CanRedo() const { return !m_Undone.empty(); }

    static constexpr std::size_t kMaxChanges = 500;

private:
    bool Merge(std::size_t at, std::wstring_view removed, std::wstring_view inserted);

    std::vector<Change> m_Done;
    std::vector<Change> m_Undone;
    bool m_Open = false; // the last change may still grow (typing goes on)
};

} // namespace uikit
