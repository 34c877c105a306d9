/*
 * Builds a child layout's content when it is initialised: DoInit loads the markup named by
 * "xmlfile" with its own WindowBuilder and adds the first top-level control built. SetAttribute
 * takes that name, compared exactly, and passes every other attribute to Container.
 */
#include "uikit/builder/ChildLayout.h"

#include "uikit/builder/WindowBuilder.h"

namespace uikit {

std::wstring_view ChildLayout::GetClass() const
{
    return L"ChildLayout";
}

void* ChildLayout::GetInterface(std::wstring_view name)
{
    return name == L"ChildLayout" ? this : Container::GetInterface(name);
}

namespace {

// Child layouts nest through their files; one that names itself must not nest forever.
int g_Nesting = 0;
constexpr int kMaxNesting = 8;

} // namespace

void ChildLayout::DoInit()
{
    if (m_XmlFile.empty() || g_Nesting >= kMaxNesting)
        return;
    // The guard decrements on every way out of DoInit, including the early returns below.
    struct Nest {
        Nest() { ++g_Nesting; }
        ~Nest() { --g_Nesting; }
    } nest;
    WindowBuilder builder;
    std::unique_ptr<Control> content;
    // No callback is passed, so the child file builds only the toolkit's own classes.
    if (builder.Load(m_XmlFile))
        content = builder.CreateRoot(nullptr, m_Manager);
    if (!content) {
        RemoveAll();
        return;
    }
    Add(std::move(content));
}

void ChildLayout::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    if (name == L"xmlfile") {
        SetChildLayoutXML(value);
        return;
    }
    Container::SetAttribute(name, value);
}

} // namespace uikit
