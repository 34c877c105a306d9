/*
 * A light handle on one element record of a MarkupDocument, made of the document and an index; a
 * null owner stands for no node. Navigation follows the record's parent, child and sibling
 * offsets, and the name and value read the in-place text directly. Attributes are found on first
 * use by walking the start tag between the name and the data offset, then cached in the node.
 */
#include "uikit/markup/MarkupNode.h"

#include "uikit/markup/MarkupDocument.h"

#include <algorithm>
#include <cwchar>

namespace uikit {

MarkupNode::MarkupNode(const MarkupDocument* owner, std::uint32_t index)
    : m_Owner(owner)
    , m_Index(index)
{
}

MarkupNode MarkupNode::GetParent() const
{
    if (!m_Owner)
        return {};
    const std::uint32_t parent = m_Owner->m_Elements[m_Index].parent;
    // Offset 0 is the reserved record, so it means there is no parent.
    return parent == 0 ? MarkupNode() : MarkupNode(m_Owner, parent);
}

MarkupNode MarkupNode::GetSibling() const
{
    if (!m_Owner)
        return {};
    const std::uint32_t next = m_Owner->m_Elements[m_Index].next;
    return next == 0 ? MarkupNode() : MarkupNode(m_Owner, next);
}

MarkupNode MarkupNode::GetChild() const
{
    if (!m_Owner)
        return {};
    const std::uint32_t child = m_Owner->m_Elements[m_Index].child;
    return child == 0 ? MarkupNode() : MarkupNode(m_Owner, child);
}

bool MarkupNode::HasSiblings() const
{
    return m_Owner && m_Owner->m_Elements[m_Index].next != 0;
}

bool MarkupNode::HasChildren() const
{
    return m_Owner && m_Owner->m_Elements[m_Index].child != 0;
}

const wchar_t* MarkupNode::GetName() const
{
    // The parser terminated the name in place, so the pointer reads just the name.
    return m_Owner ? &m_Owner->m_Text[m_Owner->m_Elements[m_Index].start] : L"";
}

int MarkupNode::GetLine() const
{
    if (m_Owner == nullptr)
        return 0;
    const std::vector<std::uint32_t>& ends = m_Owner->m_LineEnds;
    const std::uint32_t start = m_Owner->m_Elements[m_Index].start;
    return static_cast<int>(std::lower_bound(ends.begin(), ends.end(), start) - ends.begin()) + 1;
}

const wchar_t* MarkupNode::GetValue() const
{
    // For an empty element this points at the terminator written over its "/", so the value is an
    // empty string.
    return m_Owner ? &m_Owner->m_Text[m_Owner->m_Elements[m_Index].data] : L"";
}

void MarkupNode::MapAttributes() const
{
    m_AttributeCount = 0;
    if (!m_Owner)
        return;
    const wchar_t* text = m_Owner->m_Text.get();
    const auto& element = m_Owner->m_Elements[m_Index];
    // The attributes start past the name's terminator and end before the data offset.
    std::size_t at = element.start + std::wcslen(text + element.start) + 1;
    auto skipBlanks = [&] {
        while (at < element.data && text[at] <= L' ')
            ++at;
    };
    // Names and values were terminated in place; blanks (and the terminators) separate them.
    while (at < element.data && m_AttributeCount < kMaxAttributes) {
        skipBlanks();
        if (at >= element.data || text[at] == L'>' || text[at] == L'/')
            return;
        const std::size_t name = at;
        at += std::wcslen(text + at) + 1;
        // This skips the name's terminator, any blanks and the "=" to reach the opening quote.
        while (at < element.data && (text[at] <= L' ' || text[at] == L'='))
            ++at;
        if (at >= element.data || text[at] != L'"')
            return;
        const std::size_t value = ++at;
        m_Attributes[static_cast<std::size_t>(m_AttributeCount++)] = {
            static_cast<std::uint32_t>(name), static_cast<std::uint32_t>(value)};
        // The value ends at its terminator. The blanks left by unescaping, and the terminator
        // written over the closing quote, are skipped on the next pass.
        at += std::wcslen(text + at) + 1;
    }
}

int MarkupNode::GetAttributeCount() const
{
    // A negative count marks the attributes as not yet mapped. The first query maps them, up to
    // kMaxAttributes.
    if (m_AttributeCount < 0)
        MapAttributes();
    return m_AttributeCount;
}

const wchar_t* MarkupNode::GetAttributeName(int index) const
{
    if (index < 0 || index >= GetAttributeCount())
        return L"";
    return &m_Owner->m_Text[m_Attributes[static_cast<std::size_t>(index)].first];
}

const wchar_t* MarkupNode::GetAttributeValue(int index) const
{
    if (index < 0 || index >= GetAttributeCount())
        return L"";
    return &m_Owner->m_Text[m_Attributes[static_cast<std::size_t>(index)].second];
}

const wchar_t* MarkupNode::GetAttributeValue(const wchar_t* name) const
{
    for (int i = 0; i < GetAttributeCount(); ++i)
        if (std::wcscmp(GetAttributeName(i), name) == 0)
            return GetAttributeValue(i);
    // Null, unlike the empty string from the index forms, tells a missing attribute from an empty
    // one. With duplicate names, the first one wins.
    return nullptr;
}

bool MarkupNode::GetAttributeValue(const wchar_t* name, wchar_t* buffer, std::size_t chars) const
{
    const wchar_t* value = GetAttributeValue(name);
    if (!value)
        return false;
    // At most chars - 1 characters are copied, and the buffer is always terminated. With chars 0
    // nothing is written, but the result is still true.
    if (chars > 0) {
        std::wcsncpy(buffer, value, chars - 1);
        buffer[chars - 1] = L'\0';
    }
    return true;
}

} // namespace uikit
