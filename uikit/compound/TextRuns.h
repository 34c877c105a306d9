#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

// How a run of a rich text box's text looks. The flags add to those of the font.
struct RunFormat {
    int font = -1;           // a font of the window by its id; -1: the box's own
    std::uint32_t color = 0; // 0xAARRGGBB; 0: the box's text colour
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const RunFormat&) const = default;
};

struct TextRun {
    RunFormat format;
    std::size_t length = 0;
    bool operator==(const TextRun&) const = default;
};

// The formats of a text, as runs whose lengths add up to the text's. Neighbours of one format
// are one run. An empty text keeps one empty run: the format typing into it takes.
class TextRuns {
public:
    TextRuns() { Assign({}, 0); }

    // The runs for a text of `length` characters: as given, cut or lengthened (the last run
    // goes on) to that length.
    void Assign(std::vector<TextRun> runs, std::size_t length);
    const std::vector<TextRun>& Runs() const { return m_Runs; }
    std::size_t Length() const { return m_Length; }

    // The format of character `at` (of the last one at the end).
    const RunFormat& FormatOf(std::size_t at) const;
    // The runs of the characters [from, to).
    std::vector<TextRun> Slice(std::size_t from, std::size_t to) const;
    // The characters [from, to) become the text that `inserted` describes.
    void Replace(std::size_t from, std::size_t to, const std::vector<TextRun>& inserted);
    // Changes the format of the characters [from, to).
    template <typename Change>
    void Apply(std::size_t from, std::size_t to, Change change)
    {
        std::vector<TextRun> middle = Slice(from, to);
        for (TextRun& run : middle)
            change(run.format);
        Replace(from, to, middle);
    }

    // The runs of the characters picked from a text that `runs` describes: `sources` are the
    // indices of the characters kept, in order.
    static std::vector<TextRun> Pick(const std::vector<TextRun>& runs,
                                     const std::vector<std::size_t>& sources);

private:
    std::size_t RunAt(std::size_t at) const;

    std::vector<TextRun> m_Runs;
    std::vector<std::size_t> m_Starts; // where each run starts
    std::size_t m_Length = 0;
};

// Tagged text (the notation labels draw with "showhtml") read into text and runs: {b} bold,
// {i} italic, {u} underline, {f 2} a font of the window, {f Face 12 bold} the flags of a font,
// {c #AARRGGBB} a colour, {n} a line break, {r}...{/r} raw text; "<x>" as "{x}". The other
// tags of the notation (links, paragraphs, pictures, offsets, ...) are read and left out. What
// is not a well-formed tag is text.
struct TaggedText {
    std::wstring text;
    std::vector<TextRun> runs;
};
TaggedText ParseTaggedText(std::wstring_view tagged);

// The tagged text that ParseTaggedText reads back as `text` with `runs`: characters that would
// be read as a tag are written raw.
std::wstring ToTaggedText(std::wstring_view text, const std::vector<TextRun>& runs);

} // namespace uikit
