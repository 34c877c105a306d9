/*
 * Keeps a text's formats as runs, each a format and a length, with the start of each run stored
 * beside it so that the run holding a character is found by binary search. Assign keeps the runs
 * merged and covering the whole text, and Replace, Slice and FormatOf rely on that.
 * ParseTaggedText turns tagged text into plain text and runs, using two tag stacks. ToTaggedText
 * writes runs back as tags and wraps in raw tags any character that would read as one. Pick
 * carries formats over to the characters kept from a longer text.
 */
#include "uikit/compound/TextRuns.h"

#include "uikit/attributes/AttributeParsers.h"

#include <algorithm>
#include <cwchar>

namespace uikit {

// Clips the runs to `length`, drops empty ones and merges neighbours of equal format, then
// stretches the last run over whatever length the runs fall short of, so the runs always sum to
// `length` and at least one exists. With {A,3},{A,2},{B,5} and length 7 it gives {A,5} from 0 and
// {B,2} from 5. With no runs, or only empty ones, one run of the first format (the default if
// there are none) holds it all, so an empty text still keeps a format.
void TextRuns::Assign(std::vector<TextRun> runs, std::size_t length)
{
    const RunFormat first = runs.empty() ? RunFormat{} : runs.front().format;
    m_Runs.clear();
    m_Starts.clear();
    std::size_t total = 0;
    for (const TextRun& run : runs) {
        const std::size_t take = std::min(run.length, length - total);
        if (take == 0)
            continue;
        if (!m_Runs.empty() && m_Runs.back().format == run.format) {
            m_Runs.back().length += take;
        } else {
            m_Starts.push_back(total);
            m_Runs.push_back({run.format, take});
        }
        total += take;
    }
    if (m_Runs.empty()) {
        m_Starts.push_back(0);
        m_Runs.push_back({first, 0});
    }
    m_Runs.back().length += length - total;
    m_Length = length;
}

std::size_t TextRuns::RunAt(std::size_t at) const
{
    // Finds the last run starting at or before `at`: with starts 0 and 5, at 4 gives run 0 and at
    // 5 gives run 1, and past the end it gives the last run. The max keeps the index at 0 when no
    // start lies at or before `at`.
    const auto after = std::upper_bound(m_Starts.begin(), m_Starts.end(), at);
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - m_Starts.begin() - 1, 0));
}

const RunFormat& TextRuns::FormatOf(std::size_t at) const
{
    // An empty text still has its one run, whose format typing takes. Past the end, the last
    // character's format is returned.
    if (m_Length == 0)
        return m_Runs.front().format;
    return m_Runs[RunAt(std::min(at, m_Length - 1))].format;
}

std::vector<TextRun> TextRuns::Slice(std::size_t from, std::size_t to) const
{
    std::vector<TextRun> slice;
    to = std::min(to, m_Length);
    // Cuts the runs covering [from, to) at both ends. `from` only grows, so each piece starts
    // where the last one ended, and the slice is empty when `from` is not before `to`.
    for (std::size_t i = RunAt(from); from < to && i < m_Runs.size(); ++i) {
        const std::size_t end = m_Starts[i] + m_Runs[i].length;
        if (end <= from)
            continue;
        const std::size_t take = std::min(end, to) - from;
        slice.push_back({m_Runs[i].format, take});
        from += take;
    }
    return slice;
}

void TextRuns::Replace(std::size_t from, std::size_t to, const std::vector<TextRun>& inserted)
{
    from = std::min(from, m_Length);
    to = std::clamp(to, from, m_Length);
    // What is left when all goes keeps the format of what was there, for typing to take.
    const RunFormat kept = !inserted.empty() ? inserted.front().format : FormatOf(from);
    // Builds the whole new list (the part before, the inserted runs, the part after) and lets
    // Assign merge the seams. The new length counts the inserted runs' lengths, so an empty
    // `inserted` just deletes [from, to).
    std::vector<TextRun> runs = Slice(0, from);
    std::size_t length = from + (m_Length - to);
    for (const TextRun& run : inserted) {
        runs.push_back(run);
        length += run.length;
    }
    for (TextRun& run : Slice(to, m_Length))
        runs.push_back(run);
    // Without this, deleting the whole text with nothing inserted would leave the default format,
    // since Assign falls back to it when there are no runs.
    if (length == 0)
        runs = {{kept, 0}};
    Assign(std::move(runs), length);
}

// Gives the characters at `sources` the formats `runs` has for them, one character each, merging
// equal neighbours: runs {A,2},{B,3} and sources 0,3,4 give {A,1},{B,2}. The walk only goes
// forward, so sources are taken in rising order. A source past the runs takes the last run's
// format, and with no runs every character takes the default.
std::vector<TextRun> TextRuns::Pick(const std::vector<TextRun>& runs,
                                    const std::vector<std::size_t>& sources)
{
    std::vector<TextRun> picked;
    std::size_t run = 0;
    std::size_t runEnd = runs.empty() ? 0 : runs[0].length;
    for (const std::size_t source : sources) {
        while (source >= runEnd && run + 1 < runs.size())
            runEnd += runs[++run].length;
        const RunFormat format = runs.empty() ? RunFormat{} : runs[run].format;
        if (!picked.empty() && picked.back().format == format)
            ++picked.back().length;
        else
            picked.push_back({format, 1});
    }
    return picked;
}

// ---- tagged text ----

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// "Face 14 bold underline italic": the flags from the words at the end (the face and size
// are the font's, which a run names by its id only).
void ReadFontWords(std::wstring_view argument, RunFormat& format)
{
    // Clears the flags first and reads words from the end: a flag word sets its flag, a word
    // starting with a digit (the size) is passed over, and the first other word (the face) or the
    // end of the argument stops the read. So "Face 14 italic" gives italic alone.
    format.bold = format.underline = format.italic = false;
    while (!argument.empty()) {
        while (!argument.empty() && IsBlank(argument.back()))
            argument.remove_suffix(1);
        std::size_t start = argument.size();
        while (start > 0 && !IsBlank(argument[start - 1]))
            --start;
        const std::wstring_view word = argument.substr(start);
        if (word == L"bold")
            format.bold = true;
        else if (word == L"underline")
            format.underline = true;
        else if (word == L"italic")
            format.italic = true;
        else if (word.empty() || word[0] < L'0' || word[0] > L'9')
            break;
        argument.remove_suffix(word.size());
    }
}

// A tag starts at `at` as ParseTaggedText reads them: "<x>", "<x ...>", "</x>" (or with
// braces). Where the closing bracket is comes from `findClose`.
struct TagStart {
    wchar_t letter = 0;
    bool closing = false;
    std::size_t nameAt = 0; // of the letter
};

// True when `at` holds an opening bracket, an optional slash and one lowercase letter, followed by
// the matching closing bracket or, for an opening tag only, a space. "{b}", "{c #...}" and "</u>"
// pass, "{bold}" and "{/c x}" do not. This does not check that a tag with an argument is ever
// closed.
bool ReadTagStart(std::wstring_view text, std::size_t at, TagStart& tag)
{
    const wchar_t c = text[at];
    if (c != L'<' && c != L'{')
        return false;
    const wchar_t close = c == L'<' ? L'>' : L'}';
    std::size_t p = at + 1;
    tag.closing = p < text.size() && text[p] == L'/';
    if (tag.closing)
        ++p;
    if (p + 1 >= text.size() || text[p] < L'a' || text[p] > L'z')
        return false;
    if (text[p + 1] != close && (tag.closing || text[p + 1] != L' '))
        return false;
    tag.letter = text[p];
    tag.nameAt = p;
    return true;
}

} // namespace

TaggedText ParseTaggedText(std::wstring_view text)
{
    TaggedText out;
    // Bold, italic, underline and font share one stack that their end tags pop; colours have
    // their own. The bottom entries are never popped.
    std::vector<RunFormat> fonts(1);
    std::vector<std::uint32_t> colors(1, 0);
    std::wstring pending;
    // Text gathers in `pending` and becomes a run only when a tag that can change the format
    // arrives, in the format then on top of both stacks. "{b}Hi{/b}" gives the text "Hi" and one
    // bold run of 2.
    auto flush = [&] {
        if (pending.empty())
            return;
        RunFormat format = fonts.back();
        format.color = colors.back();
        if (!out.runs.empty() && out.runs.back().format == format)
            out.runs.back().length += pending.size();
        else
            out.runs.push_back({format, pending.size()});
        out.text += pending;
        pending.clear();
    };
    // The next '>' and '}' from where a tag last asked: a text of many '<' and no '>' is read
    // once, not once for every '<'.
    std::size_t closeAt[2] = {0, 0};
    bool known[2] = {false, false};
    auto findClose = [&](wchar_t close, std::size_t from) {
        const int kind = close == L'>' ? 0 : 1;
        // The cache holds because `from` only grows: a bracket found from an earlier place that is
        // not before `from` is still the first one from `from`, and npos stays npos.
        if (!known[kind] || (closeAt[kind] != std::wstring_view::npos && closeAt[kind] < from)) {
            closeAt[kind] = text.find(close, from);
            known[kind] = true;
        }
        return closeAt[kind];
    };

    std::size_t at = 0;
    while (at < text.size()) {
        TagStart tag;
        if (!ReadTagStart(text, at, tag)) {
            pending.push_back(text[at++]);
            continue;
        }
        const bool angle = text[at] == L'<';
        const std::size_t end = findClose(angle ? L'>' : L'}', tag.nameAt);
        // A bracket with no closing one after it is plain text, as is any bracket ReadTagStart
        // rejects.
        if (end == std::wstring_view::npos) {
            pending.push_back(text[at++]);
            continue;
        }
        // For an end tag this is empty, since its letter meets the closing bracket.
        std::wstring_view argument = text.substr(tag.nameAt + 1, end - tag.nameAt - 1);
        while (!argument.empty() && IsBlank(argument.front()))
            argument.remove_prefix(1);
        at = end + 1;
        // The end tag is looked for in the opening tag's bracket style, and an unclosed raw tag
        // takes the rest of the text: "{r}<b>{/r}" gives the text "<b>".
        if (tag.letter == L'r' && !tag.closing) {
            // Everything up to the end tag is text, as it stands.
            const std::wstring_view endTag = angle ? L"</r>" : L"{/r}";
            const std::size_t rawEnd = text.find(endTag, at);
            const std::size_t stop = rawEnd == std::wstring_view::npos ? text.size() : rawEnd;
            pending.append(text.substr(at, stop - at));
            at = rawEnd == std::wstring_view::npos ? text.size() : rawEnd + endTag.size();
            continue;
        }
        if (tag.letter == L'n' && !tag.closing) {
            pending.push_back(L'\n');
            continue;
        }
        // Every other tag, known or not, flushes first, so the text before it keeps the format it
        // had.
        flush();
        RunFormat font = fonts.back();
        switch (tag.letter) {
        case L'b':
        case L'f':
        case L'i':
        case L'u':
            // Any of the four end tags pops the top entry, whatever tag pushed it. The bottom
            // entry stays, so stray end tags change nothing.
            if (tag.closing) {
                if (fonts.size() > 1)
                    fonts.pop_back();
                break;
            }
            if (tag.letter == L'b') {
                font.bold = true;
            } else if (tag.letter == L'u') {
                font.underline = true;
            } else if (tag.letter == L'i') {
                if (!argument.empty())
                    break; // a picture: not text
                font.italic = true;
            } else if (!argument.empty() && argument[0] >= L'0' && argument[0] <= L'9') {
                font = {};
                font.font = ParseInt(argument);
            } else {
                ReadFontWords(argument, font);
            }
            fonts.push_back(font);
            break;
        case L'c':
            // Colours sit on their own stack, so a {/c} never undoes a {b}.
            if (!tag.closing)
                colors.push_back(ParseTagColor(argument));
            else if (colors.size() > 1)
                colors.pop_back();
            break;
        default:
            break; // links, paragraphs, selections, offsets: nothing a run holds
        }
    }
    // Writes out the text after the last tag.
    flush();
    return out;
}

namespace {

// Whether the text at `at` could be read as a tag, whatever follows: such a bracket is written
// raw. Tags written between characters never make one (they start with a bracket).
bool LooksLikeTag(std::wstring_view text, std::size_t at)
{
    TagStart tag;
    return ReadTagStart(text, at, tag);
}

void AppendColor(std::wstring& out, std::uint32_t color)
{
    // Writes "{c #" and eight upper-case hex digits: 0x00FF8000 becomes "{c #00FF8000}".
    wchar_t digits[16];
    std::swprintf(digits, 16, L"%08X", static_cast<unsigned>(color));
    out += L"{c #";
    out += digits;
    out += L'}';
}

} // namespace

std::wstring ToTaggedText(std::wstring_view text, const std::vector<TextRun>& runs)
{
    // Each run gets its own tags, opened in the order f, b, i, u, c and closed in reverse, so
    // every end tag pops the entry its own opening pushed onto ParseTaggedText's shared stack. A
    // font id below 0 and a colour of 0 write no tag: a bold run "Hi" gives "{b}Hi{/b}".
    std::wstring out;
    out.reserve(text.size() + 16 * runs.size());
    std::size_t at = 0;
    auto append = [&](std::size_t end) {
        for (; at < end; ++at) {
            // A bracket that could start a tag is put inside a raw tag of the other bracket style,
            // so that reading it back gives the character as text.
            if (LooksLikeTag(text, at))
                out += text[at] == L'<' ? L"{r}<{/r}" : L"<r>{</r>";
            else
                out += text[at];
        }
    };
    for (const TextRun& run : runs) {
        // Runs past the end of the text are dropped. Text past the runs is written, untagged, by
        // the final append.
        if (at >= text.size())
            break;
        const RunFormat& format = run.format;
        // A font id first: it starts the flags anew.
        if (format.font >= 0)
            out += L"{f " + std::to_wstring(format.font) + L"}";
        if (format.bold)
            out += L"{b}";
        if (format.italic)
            out += L"{i}";
        if (format.underline)
            out += L"{u}";
        if (format.color != 0)
            AppendColor(out, format.color);
        append(std::min(text.size(), at + run.length));
        if (format.color != 0)
            out += L"{/c}";
        if (format.underline)
            out += L"{/u}";
        if (format.italic)
            out += L"{/i}";
        if (format.bold)
            out += L"{/b}";
        if (format.font >= 0)
            out += L"{/f}";
    }
    append(text.size());
    return out;
}

} // namespace uikit
