#pragma once

#include <cstddef>
#include <optional>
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
    // What taking the last change back (or, with `redo`, making the last one taken back again)
    // does to a text of `length` characters: `count` characters at `at` become `text`, then
    // [anchor, caret) is the selection. The change moves to the other side.
    struct Step {
        std::size_t at = 0;
        std::size_t count = 0;
        std::wstring text;
        std::size_t anchor = 0;
        std::size_t caret = 0;
    };
    // Nothing when there is nothing to take back or make again, or when the change does not
    // fit the text (it was set anew meanwhile: the history is dropped then).
    std::optional<Step> Take(bool redo, std::size_t length);
    void Clear();

    static constexpr std::size_t kMaxChanges = 500;

private:
    bool Merge(std::size_t at, std::wstring_view removed, std::wstring_view inserted);

    std::vector<Change> m_Done;
    std::vector<Change> m_Undone;
    bool m_Open = false; // the last change may still grow (typing goes on)
};

} // namespace uikit
