#include "uikit/markup/MarkupDocument.h"

#include "platform/Utf8.h"
#include "uikit/resources/ResourceLocation.h"

#include <algorithm>
#include <array>
#include <cwchar>
// The scanners take four 32-bit characters at a time; where wchar_t is UTF-16 (Windows) their
// plain loops serve.
#if defined(__SSE2__) && WCHAR_MAX > 0xFFFF
#define TOVANEL_MARKUP_SSE2 1
#include <emmintrin.h>
#endif

namespace uikit {

namespace {

constexpr std::size_t kMaxErrorMessage = 99;
constexpr std::size_t kErrorLocationChars = 49;

// Letters, digits, "_" and ":".
constexpr auto kIdentifierTable = [] {
    std::array<bool, 128> table{};
    for (int c = 0; c < 128; ++c)
        table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == ':';
    return table;
}();

[[maybe_unused]] bool IsIdentifier(wchar_t c)
{
    return static_cast<std::uint32_t>(c) < 128 && kIdentifierTable[c];
}

// The scanners below look at four characters at a time where the processor has SSE2 (every
// x86-64 does). A load may reach up to three characters past the terminator that ends the
// scan: the text buffer is padded for that (MarkupDocument::kScanPadding).
#if defined(TOVANEL_MARKUP_SSE2)
__m128i Load4(const wchar_t* text)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
}

// Lanes whose character lies in [low, high].
__m128i InRange(__m128i chars, int low, int high)
{
    return _mm_and_si128(_mm_cmpgt_epi32(chars, _mm_set1_epi32(low - 1)),
                         _mm_cmpgt_epi32(_mm_set1_epi32(high + 1), chars));
}

// The first lane whose mask is set; four when none is.
std::size_t FirstLane(__m128i mask)
{
    const int bits = _mm_movemask_epi8(mask);
    return bits == 0 ? 4 : static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits))) / 4;
}
#endif

// The first position from `at` holding `a`, `b` or NUL.
std::size_t FindStop(const wchar_t* text, std::size_t at, wchar_t a, wchar_t b)
{
#if defined(TOVANEL_MARKUP_SSE2)
    const __m128i va = _mm_set1_epi32(a);
    const __m128i vb = _mm_set1_epi32(b);
    const __m128i zero = _mm_setzero_si128();
    while (true) {
        const __m128i chars = Load4(text + at);
        const __m128i stop =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(chars, va), _mm_cmpeq_epi32(chars, vb)),
                         _mm_cmpeq_epi32(chars, zero));
        const std::size_t lane = FirstLane(stop);
        if (lane < 4)
            return at + lane;
        at += 4;
    }
#else
    while (text[at] != a && text[at] != b && text[at] != L'\0')
        ++at;
    return at;
#endif
}

// The first position from `at` that is not an identifier character (letters, digits, "_", ":").
std::size_t SkipIdentifierChars(const wchar_t* text, std::size_t at)
{
#if defined(TOVANEL_MARKUP_SSE2)
    while (true) {
        const __m128i chars = Load4(text + at);
        const __m128i lower = _mm_or_si128(chars, _mm_set1_epi32(0x20)); // A-Z to a-z
        const __m128i identifier =
            _mm_or_si128(_mm_or_si128(InRange(lower, 'a', 'z'), InRange(chars, '0', '9')),
                         _mm_or_si128(_mm_cmpeq_epi32(chars, _mm_set1_epi32('_')),
                                      _mm_cmpeq_epi32(chars, _mm_set1_epi32(':'))));
        const std::size_t lane = FirstLane(_mm_xor_si128(identifier, _mm_set1_epi32(-1)));
        if (lane < 4)
            return at + lane;
        at += 4;
    }
#else
    while (IsIdentifier(text[at]))
        ++at;
    return at;
#endif
}

struct Entity {
    const wchar_t* text;
    std::size_t length;
    wchar_t character;
};
constexpr Entity kEntities[] = {{L"&amp;", 5, L'&'},
                                {L"&lt;", 4, L'<'},
                                {L"&gt;", 4, L'>'},
                                {L"&quot;", 6, L'"'},
                                {L"&apos;", 6, L'\''}};

// The reference starting at `text` (an "&"), or null. The text is NUL-terminated, so a
// comparison stops at its end.
const Entity* MatchEntity(const wchar_t* text)
{
    for (const Entity& entity : kEntities) {
        std::size_t k = 1;
        while (k < entity.length && text[k] == entity.text[k])
            ++k;
        if (k == entity.length)
            return &entity;
    }
    return nullptr;
}

} // namespace

void MarkupDocument::Release()
{
    m_Text.reset();
    m_Length = 0;
    m_Elements.clear();
    m_Count = 0;
}

bool MarkupDocument::Load(std::wstring_view text)
{
    Release();
    std::copy(text.begin(), text.end(), Allocate(text.size()));
    return Parse();
}

bool MarkupDocument::LoadFromMemory(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    Release();
    // Decoded straight into the buffer that is parsed.
    wchar_t* buffer = Allocate(bytes.size());
    m_Length = platform::DecodeUtf8Into(bytes, buffer);
    Terminate(m_Length);
    return Parse();
}

bool MarkupDocument::LoadFromFile(const std::wstring& name)
{
    Release();
    std::vector<std::uint8_t> bytes;
    using Result = ResourceLocation::ReadResult;
    switch (ResourceLocation::Read(name, kMaxFileBytes, bytes)) {
    case Result::Ok:
        return LoadFromMemory(bytes.data(), bytes.size());
    case Result::FileOpenFailed:
        return FailWithoutLocation(L"Error opening file");
    case Result::Empty:
        return FailWithoutLocation(L"File is empty");
    case Result::TooLarge:
        return FailWithoutLocation(L"File too large");
    case Result::FileReadFailed:
        return FailWithoutLocation(L"Could not read file");
    case Result::ArchiveOpenFailed:
        return FailWithoutLocation(L"Error opening zip file");
    case Result::EntryNotFound:
        return FailWithoutLocation(L"Could not find ziped file");
    case Result::EntryExtractFailed:
        return FailWithoutLocation(L"Could not unzip file");
    }
    return FailWithoutLocation(L"Could not read file");
}

wchar_t* MarkupDocument::Allocate(std::size_t length)
{
    // Two terminators (the parser may look one character past a "<" at the very end), and room
    // for the scanners' look past them.
    m_Text.reset(new wchar_t[length + 2 + kScanPadding]);
    m_Length = length;
    Terminate(length);
    return m_Text.get();
}

void MarkupDocument::Terminate(std::size_t length)
{
    std::fill(m_Text.get() + length, m_Text.get() + length + 2 + kScanPadding, L'\0');
}

MarkupNode MarkupDocument::GetRoot() const
{
    if (m_Count < 2)
        return MarkupNode();
    return MarkupNode(this, 1);
}

bool MarkupDocument::Fail(const wchar_t* message, std::size_t at)
{
    m_ErrorMessage = std::wstring(message).substr(0, kMaxErrorMessage);
    m_ErrorLocation.clear();
    for (std::size_t i = at;
         i < m_Length && m_Text[i] != L'\0' && m_ErrorLocation.size() < kErrorLocationChars; ++i)
        m_ErrorLocation.push_back(m_Text[i]);
    Release();
    return false;
}

bool MarkupDocument::FailWithoutLocation(const wchar_t* message)
{
    m_ErrorMessage = message;
    m_ErrorLocation.clear();
    Release();
    return false;
}

std::uint32_t MarkupDocument::NewElement()
{
    if (m_Count == m_Elements.size())
        m_Elements.resize(m_Elements.size() + m_Elements.size() / 2 + 500);
    m_Elements[m_Count] = Element{0, 0, 0, 0, 0};
    return static_cast<std::uint32_t>(m_Count++);
}

void MarkupDocument::SkipWhitespace(std::size_t& at) const
{
    while (m_Text[at] != L'\0' && m_Text[at] <= L' ')
        ++at;
}

void MarkupDocument::SkipIdentifier(std::size_t& at) const
{
    at = SkipIdentifierChars(m_Text.get(), at);
}

bool MarkupDocument::Parse()
{
    m_ErrorMessage.clear();
    m_ErrorLocation.clear();
    NewElement(); // record 0 is reserved
    m_Depth = 0;
    // Where the lines end, before parsing in place rewrites the text: an element's line is
    // told from its offset, which parsing never moves.
    m_LineEnds.clear();
    for (std::size_t i = 0; i < m_Length; ++i) {
        if (m_Text[i] == L'\n')
            m_LineEnds.push_back(static_cast<std::uint32_t>(i));
    }
    std::size_t at = 0;
    if (!ParseElementList(at, 0))
        return false;
    return true;
}

void MarkupDocument::ParseData(std::size_t& at, wchar_t end)
{
    wchar_t* const text = m_Text.get();
    std::size_t i = at;
    // Until the first reference the text stays where it is: nothing to copy.
    i = FindStop(text, i, end, L'&');
    std::size_t to = i;
    while (text[i] != L'\0' && text[i] != end) {
        if (text[i] == L'&') {
            if (const Entity* entity = MatchEntity(text + i)) {
                text[to++] = entity->character;
                i += entity->length;
                continue;
            }
        }
        text[to++] = text[i++];
    }
    // The shortened text ends at its new end; what the unescaping freed after it is blanked, so
    // attribute walks still find the next name.
    if (to < i) {
        text[to] = L'\0';
        std::fill(text + to + 1, text + i, L' ');
    }
    at = i;
}

bool MarkupDocument::ParseAttributes(std::size_t& at)
{
    while (m_Text[at] != L'\0' && m_Text[at] != L'>' && m_Text[at] != L'/') {
        const std::size_t nameEnd = [&] {
            SkipIdentifier(at);
            return at;
        }();
        SkipWhitespace(at);
        if (m_Text[at] != L'=')
            return Fail(L"Error while parsing attributes", at);
        m_Text[nameEnd] = L'\0';
        ++at;
        SkipWhitespace(at);
        if (m_Text[at] != L'"')
            return Fail(L"Expected attribute value", at);
        ++at;
        ParseData(at, L'"');
        if (m_Text[at] == L'\0')
            return Fail(L"Error while parsing attribute string", at);
        m_Text[at++] = L'\0';
        SkipWhitespace(at);
    }
    return true;
}

bool MarkupDocument::ParseElementList(std::size_t& at, std::uint32_t parent)
{
    SkipWhitespace(at);
    std::uint32_t previous = 0;
    while (true) {
        if (m_Text[at] == L'\0' && parent <= 1)
            return true;
        SkipWhitespace(at);
        if (m_Text[at] != L'<')
            return Fail(L"Expected start tag", at);
        if (m_Text[at + 1] == L'/')
            return true;
        m_Text[at++] = L'\0';
        SkipWhitespace(at);
        if (m_Text[at] == L'!' || m_Text[at] == L'?') {
            // A comment or the XML declaration: dropped whole.
            const wchar_t* close = m_Text[at] == L'!' ? L"->" : L"?>";
            const wchar_t* found = std::wcsstr(&m_Text[at], close);
            at = found ? static_cast<std::size_t>(found - m_Text.get()) + 2 : m_Length;
            SkipWhitespace(at);
            continue;
        }

        const std::uint32_t index = NewElement();
        m_Elements[index].start = static_cast<std::uint32_t>(at);
        m_Elements[index].parent = parent;
        if (previous != 0)
            m_Elements[previous].next = index;
        else if (parent != 0)
            m_Elements[parent].child = index;
        previous = index;

        SkipIdentifier(at);
        if (m_Text[at] == L'\0')
            return Fail(L"Error parsing element name", at);
        const std::size_t nameEnd = at;
        if (m_Text[at] != L'>' && m_Text[at] != L'/') {
            m_Text[at++] = L'\0';
            SkipWhitespace(at);
            if (!ParseAttributes(at))
                return false;
        }
        SkipWhitespace(at);
        if (m_Text[at] == L'/' && m_Text[at + 1] == L'>') {
            m_Elements[index].data = static_cast<std::uint32_t>(at);
            m_Text[at] = L'\0';
            at += 2;
        } else {
            if (m_Text[at] != L'>')
                return Fail(L"Expected start-tag closing", at);
            m_Elements[index].data = static_cast<std::uint32_t>(++at);
            ParseData(at, L'<');
            if (m_Text[at] == L'\0' && parent <= 1)
                return true;
            if (m_Text[at] != L'<')
                return Fail(L"Expected end-tag start", at);
            if (m_Text[at + 1] != L'/') {
                // Each level of nesting is a level of recursion: hostile depth must not
                // exhaust the stack.
                if (++m_Depth > kMaxDepth)
                    return Fail(L"Elements nested too deep", at);
                const bool parsed = ParseElementList(at, index);
                --m_Depth;
                if (!parsed)
                    return false;
                // The document element's children may run to the end of the text.
                if (m_Text[at] == L'\0' && parent <= 1)
                    return true;
            }
            if (m_Text[at] != L'<' || m_Text[at + 1] != L'/')
                return Fail(L"Expected end-tag start", at);
            m_Text[at] = L'\0';
            at += 2;
            SkipWhitespace(at);
            const std::size_t nameLength = nameEnd - m_Elements[index].start;
            const wchar_t* name = &m_Text[m_Elements[index].start];
            std::size_t matched = 0;
            while (matched < nameLength && m_Text[at + matched] == name[matched])
                ++matched;
            if (matched != nameLength)
                return Fail(L"Unmatched closing tag", at);
            at += nameLength;
            SkipWhitespace(at);
            if (m_Text[at] != L'>')
                return Fail(L"Unmatched closing tag", at);
            ++at;
        }
        m_Text[nameEnd] = L'\0';
        SkipWhitespace(at);
    }
}

} // namespace uikit
