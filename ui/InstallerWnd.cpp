/*
 * Supplies the installer's window pieces. A factory maps the two animated control class names to
 * their types, and a descriptor takes its window class name from the markup file's name.
 * InstallerWnd, once its markup has loaded, builds an optional shadow from window attributes and
 * swallows the Escape key before SkinWnd sees it.
 */
#include "ui/InstallerWnd.h"

#include "ui/SequenceButton.h"
#include "ui/SequenceLabel.h"

#include "platform/common/NameCompare.h"
#include "uikit/attributes/AttributeParsers.h"

namespace ui {

std::unique_ptr<uikit::Control> CreateInstallerControl(std::wstring_view className)
{
    if (className == L"SequenceButton")
        return std::make_unique<SequenceButton>();
    if (className == L"SequenceLabel")
        return std::make_unique<SequenceLabel>();
    // Any other class name gives nullptr.
    return nullptr;
}

SkinDescriptor SkinDescriptor::ForSkinFile(const std::wstring& skinFile)
{
    SkinDescriptor descriptor;
    descriptor.skinFile = skinFile;
    const std::size_t dot = skinFile.find_last_of(L'.');
    // The name is cut at the last dot: "Main.xml" gives "Main", "a.b.xml" gives "a.b", and a name
    // without a dot is used whole.
    descriptor.windowClassName = dot == std::wstring::npos ? skinFile : skinFile.substr(0, dot);
    return descriptor;
}

InstallerWnd::InstallerWnd(SkinDescriptor descriptor)
    : m_Descriptor(std::move(descriptor))
{
}

// The shadow follows the window through its manager, so it goes first.
InstallerWnd::~InstallerWnd() = default;

void InstallerWnd::InitWindow()
{
    uikit::PaintManager& manager = m_PaintManager;
    const std::wstring* show = manager.GetWindowAttributeText(L"showshadow");
    // Only the value "true", in any case, turns the shadow on. A missing attribute or any other
    // value leaves the window without a shadow, and none of the other shadow attributes is read.
    if (show == nullptr || !platform::EqualNamesIgnoringCase(*show, L"true"))
        return;
    m_Shadow.Create(manager); // no shadow window where the desktop can't show one
    // Corner and hole offset stay default-constructed rectangles when their attributes are
    // missing, and both are used only together with an image.
    if (const std::wstring* image = manager.GetWindowAttributeText(L"shadowimage")) {
        platform::Rect corner;
        platform::Rect holeOffset;
        if (const std::wstring* text = manager.GetWindowAttributeText(L"shadowcorner"))
            corner = uikit::ParseRect(*text);
        if (const std::wstring* text = manager.GetWindowAttributeText(L"shadowholeoffset"))
            holeOffset = uikit::ParseRect(*text);
        m_Shadow.SetImage(*image, corner, holeOffset);
    }
    // Each remaining setting is applied only when its attribute is present.
    if (const std::wstring* text = manager.GetWindowAttributeText(L"shadowsize"))
        m_Shadow.SetSize(uikit::ParseInt(*text));
    if (const std::wstring* text = manager.GetWindowAttributeText(L"shadowsharpness"))
        m_Shadow.SetSharpness(uikit::ParseInt(*text));
    if (const std::wstring* text = manager.GetWindowAttributeText(L"shadowdarkness"))
        m_Shadow.SetDarkness(uikit::ParseInt(*text));
    if (const std::wstring* text = manager.GetWindowAttributeText(L"shadowposition")) {
        const uikit::Size position = uikit::ParseSizeValue(*text);
        m_Shadow.SetPosition(position.cx, position.cy);
    }
    if (const std::wstring* text = manager.GetWindowAttributeText(L"shadowcolor"))
        m_Shadow.SetColor(uikit::ParseColor(*text));
}

std::intptr_t InstallerWnd::MessageHandler(std::uint32_t message, std::uintptr_t wParam,
                                           std::intptr_t lParam, bool& handled)
{
    if (message == platform::kMsgKeyDown && wParam == platform::kVkEscape) {
        handled = true; // consumed: Escape closes no installer window
        return 0;
    }
    // Every other message, including other keys, goes to SkinWnd unchanged.
    return SkinWnd::MessageHandler(message, wParam, lParam, handled);
}

} // namespace ui
