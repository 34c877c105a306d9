#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace uikit {

class MarkupDocument;

// One element of a MarkupDocument: navigation and attributes. Valid while its document holds
// what it parsed. Attributes after the 64th are not visible.
class MarkupNode {
public:
    MarkupNode() = default;
    MarkupNode(const MarkupDocument* owner, std::uint32_t index);

    bool IsValid() const { return m_Owner != nullptr; }

    MarkupNode GetParent() const;
    MarkupNode GetSibling() const;
    MarkupNode GetChild() const;
    bool HasSiblings() const;
    bool HasChildren() const;

    const wchar_t* GetName() const;
    // The line of the text the element starts on, 1 first; 0 for an invalid node.
    int GetLine() const;
    const wchar_t* GetValue() const;

    int GetAttributeCount() const;
    const wchar_t* GetAttributeName(int index) const;            // "" when out of range
    const wchar_t* GetAttributeValue(int index) const;           // "" when out of range
    const wchar_t* GetAttributeValue(const wchar_t* name) const; // nullptr when absent
    // Copies at most chars - 1 characters and a terminator; false when the attribute is absent.
    bool GetAttributeValue(const wchar_t* name, wchar_t* buffer, std::size_t chars) const;

    static constexpr int kMaxAttributes = 64;

private:
    void MapAttributes() const;

    const MarkupDocument* m_Owner = nullptr;
    std::uint32_t m_Index = 0;
    mutable int m_AttributeCount = -1; // not mapped yet
    mutable std::array<std::pair<std::uint32_t, std::uint32_t>, kMaxAttributes> m_Attributes{};
};

} // namespace uikit
