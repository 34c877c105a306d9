#include "uikit/controls/EditHistory.h"

#include <algorithm>

namespace uikit {

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n';
}

} // namespace

bool EditHistory::Merge(std::size_t at, std::wstring_view removed, std::wstring_view inserted)
{
    if (!m_Open || m_Done.empty())
        return false;
    Change& last = m_Done.back();
    const std::size_t end = last.at + last.inserted.size();
    if (removed.empty() && inserted.size() == 1 && at == end) {
        // Typing on: a word and the blanks after it go together; a new word starts anew.
        if (!last.inserted.empty() && IsBlank(last.inserted.back()) && !IsBlank(inserted[0]))
            return false;
        last.inserted += inserted;
        return true;
    }
    if (inserted.empty() && last.inserted.empty() && removed.size() == 1) {
        if (at + 1 == last.at) { // Backspace on
            last.removed.insert(0, removed);
            last.at = at;
            return true;
        }
        if (at == last.at) { // Delete on
            last.removed += removed;
            return true;
        }
    }
    if (removed.empty() && last.inserted.empty() && at == last.at && !last.removed.empty()) {
        // What replaces a selection just deleted by typing over it.
        last.inserted = inserted;
        return true;
    }
    return false;
}

void EditHistory::Record(std::size_t at, std::wstring_view removed, std::wstring_view inserted,
                         std::size_t anchor, std::size_t caret)
{
    m_Undone.clear();
    if (Merge(at, removed, inserted))
        return;
    if (m_Done.size() >= kMaxChanges)
        m_Done.erase(m_Done.begin());
    m_Done.push_back({at, std::wstring(removed), std::wstring(inserted), anchor, caret});
    // A paste or a cut stands alone; typing and single deletions may grow.
    m_Open = (removed.empty() && inserted.size() == 1) ||
             (inserted.empty() && removed.size() == 1) || inserted.empty();
}

std::optional<EditHistory::Step> EditHistory::Take(bool redo, std::size_t length)
{
    m_Open = false;
    std::vector<Change>& from = redo ? m_Undone : m_Done;
    std::vector<Change>& to = redo ? m_Done : m_Undone;
    if (from.empty())
        return std::nullopt;
    const Change& change = from.back();
    const std::wstring& out = redo ? change.removed : change.inserted;
    const std::wstring& in = redo ? change.inserted : change.removed;
    if (change.at + out.size() > length) {
        Clear(); // not this text's history
        return std::nullopt;
    }
    Step step{change.at, out.size(), in, change.at + in.size(), change.at + in.size()};
    if (!redo) {
        // The selection the change was made from, within the text as it will be.
        const std::size_t after = length - out.size() + in.size();
        step.anchor = std::min(change.anchor, after);
        step.caret = std::min(change.caret, after);
    }
    to.push_back(std::move(from.back()));
    from.pop_back();
    return step;
}

void EditHistory::Clear()
{
    m_Done.clear();
    m_Undone.clear();
    m_Open = false;
}

} // namespace uikit
