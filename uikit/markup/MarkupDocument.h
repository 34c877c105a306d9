#pragma once

#include "uikit/markup/MarkupNode.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

// A markup document parsed in place into a table of elements, without a general DOM: the text
// buffer keeps the names, attribute values and contents, terminated and unescaped where they
// stand, and each element record holds offsets into it.
class MarkupDocument {
public:
    // Loads text (markup starts with "<").
    bool Load(std::wstring_view text);
    // Loads UTF-8 bytes; a leading byte-order mark is skipped.
    bool LoadFromMemory(const std::uint8_t* data, std::size_t size);
    // Loads a file of the resource location (folder or archive) as UTF-8, at most 4 MiB.
    bool LoadFromFile(const std::wstring& name);
    void Release();

    // The document element, or an invalid node.
    MarkupNode GetRoot() const;

    const std::wstring& GetLastErrorMessage() const { return m_ErrorMessage; }
    const std::wstring& GetLastErrorLocation() const { return m_ErrorLocation; }

    static constexpr std::size_t kMaxFileBytes = 4u << 20;
    static constexpr int kMaxDepth = 1000;

private:
    friend class MarkupNode;

    struct Element {
        std::uint32_t start;  // offset of the name
        std::uint32_t child;  // first child, 0 for none
        std::uint32_t next;   // next sibling, 0 for none
        std::uint32_t parent; // 0 for the document element
        std::uint32_t data;   // just past the start tag (the "/" of an empty element)
    };

    bool Parse();
    bool ParseElementList(std::size_t& at, std::uint32_t parent);
    bool ParseAttributes(std::size_t& at);
    void ParseData(std::size_t& at, wchar_t end);
    std::uint32_t NewElement();
    void SkipWhitespace(std::size_t& at) const;
    void SkipIdentifier(std::size_t& at) const;
    bool Fail(const wchar_t* message, std::size_t at);
    bool FailWithoutLocation(const wchar_t* message);

    // Allocates the buffer for `length` characters and its terminators, not initialised.
    wchar_t* Allocate(std::size_t length);
    // Ends the text at `length` with the terminators and the scanners' padding.
    void Terminate(std::size_t length);
    static constexpr std::size_t kScanPadding = 3;

    std::unique_ptr<wchar_t[]> m_Text; // parsed in place; a NUL ends the text
    std::size_t m_Length = 0;
    std::vector<Element> m_Elements;
    std::vector<std::uint32_t> m_LineEnds; // offsets of the text's line feeds, in order
    std::size_t m_Count = 0;
    std::wstring m_ErrorMessage;
    std::wstring m_ErrorLocation;
    bool m_PreserveWhitespace = true;
    int m_Depth = 0;
};

} // namespace uikit
