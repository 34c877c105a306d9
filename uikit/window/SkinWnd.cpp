/*
 * Builds a skinned top-level window. On creation it chooses where the skin comes from, loads the
 * markup with a WindowBuilder and attaches the resulting control tree to the paint manager; if
 * that fails, it tells the user and ends the process. Each message goes first to a per-message
 * virtual handler, then to OnOtherMessage, then to the paint manager, and last to the native
 * default. The window is the paint manager's pre-message filter and notifier from OnCreate until
 * OnWindowDestroyed, and clicks reach OnClick through the notify map.
 */
#include "uikit/window/SkinWnd.h"

#include "platform/common/NameCompare.h"
#include "platform/EmbeddedResources.h"
#include "platform/FileSystem.h"
#include "uikit/attributes/AttributeParsers.h"
#include "uikit/resources/ResourceLocation.h"

#include <cstdio>
#include <cstdlib>

namespace uikit {

namespace {

// Returns the executable's folder with one trailing separator, so a skin folder name can be
// appended directly; an empty folder is returned as it is.
std::wstring InstancePath()
{
    const std::wstring executable = platform::ExecutablePath();
    std::wstring folder = platform::FolderOf(executable);
    if (folder.empty() || platform::IsPathSeparator(folder.back()))
        return folder;
    return folder + platform::kPathSeparator;
}

} // namespace

SkinWnd::SkinWnd()
{
    // Sits in the base layer, so a matching entry in a layer a derived class pushes later is asked
    // first.
    m_NotifyMap.Add(L"click", L"", [this](Notification& n) { OnClick(n); });
}

SkinWnd::~SkinWnd() = default;

std::intptr_t SkinWnd::HandleMessage(std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam)
{
    using namespace platform;
    // Maps the message to a member handler; a message with no case leaves it null and goes
    // straight on to OnOtherMessage.
    Handler handler = nullptr;
    switch (message) {
    case kMsgCreate:
        handler = &SkinWnd::OnCreate;
        break;
    case kMsgDestroy:
        handler = &SkinWnd::OnDestroy;
        break;
    case kMsgSize:
        handler = &SkinWnd::OnSize;
        break;
    case kMsgSetFocus:
        handler = &SkinWnd::OnSetFocus;
        break;
    case kMsgKillFocus:
        handler = &SkinWnd::OnKillFocus;
        break;
    case kMsgClose:
        handler = &SkinWnd::OnClose;
        break;
    case kMsgGetMinMaxInfo:
        handler = &SkinWnd::OnGetMinMaxInfo;
        break;
    case kMsgNcHitTest:
        handler = &SkinWnd::OnNcHitTest;
        break;
    case kMsgKeyDown:
        handler = &SkinWnd::OnKeyDown;
        break;
    case kMsgChar:
        handler = &SkinWnd::OnChar;
        break;
    case kMsgSysCommand:
        handler = &SkinWnd::OnSysCommand;
        break;
    case kMsgMouseMove:
        handler = &SkinWnd::OnMouseMove;
        break;
    case kMsgLButtonDown:
        handler = &SkinWnd::OnLButtonDown;
        break;
    case kMsgLButtonUp:
        handler = &SkinWnd::OnLButtonUp;
        break;
    case kMsgMouseWheel:
        handler = &SkinWnd::OnMouseWheel;
        break;
    case kMsgMouseHover:
        handler = &SkinWnd::OnMouseHover;
        break;
    default:
        break;
    }
    // Each handler reports through handled; the do-nothing handlers clear it, so the message moves
    // on to the next stage.
    bool handled = true;
    std::intptr_t result = 0;
    if (handler != nullptr)
        result = (this->*handler)(message, wParam, lParam, handled);
    else
        handled = false;
    if (handled)
        return result;
    handled = true;
    result = OnOtherMessage(message, wParam, lParam, handled);
    if (handled)
        return result;
    // When the paint manager takes the message, its result is returned; otherwise the native
    // default runs.
    if (m_PaintManager.MessageHandler(message, wParam, lParam, result))
        return result;
    return NativeWnd::HandleMessage(message, wParam, lParam);
}

// Defines handlers that only clear handled and return 0, so for these messages HandleMessage falls
// through to its next stage.
#define UIKIT_UNHANDLED(name)                                                                      \
    std::intptr_t SkinWnd::name(std::uint32_t, std::uintptr_t, std::intptr_t, bool& handled)       \
    {                                                                                              \
        handled = false;                                                                           \
        return 0;                                                                                  \
    }
UIKIT_UNHANDLED(OnClose)
UIKIT_UNHANDLED(OnDestroy)
UIKIT_UNHANDLED(OnMouseWheel)
UIKIT_UNHANDLED(OnMouseHover)
UIKIT_UNHANDLED(OnChar)
UIKIT_UNHANDLED(OnKeyDown)
UIKIT_UNHANDLED(OnKillFocus)
UIKIT_UNHANDLED(OnSetFocus)
UIKIT_UNHANDLED(OnLButtonDown)
UIKIT_UNHANDLED(OnLButtonUp)
UIKIT_UNHANDLED(OnMouseMove)
UIKIT_UNHANDLED(OnOtherMessage)
#undef UIKIT_UNHANDLED

std::intptr_t SkinWnd::OnCreate(std::uint32_t, std::uintptr_t, std::intptr_t, bool& handled)
{
    handled = true;
    // The paint manager gets the handle before any control is built. Registering this window as a
    // pre-message filter lets Enter and Escape reach MessageHandler.
    m_PaintManager.Init(m_hWnd);
    m_PaintManager.AddPreMessageFilter(this);
    // Without a resource path set earlier, the skin folder beside the executable is used, for
    // example "app\" plus "skin".
    if (ResourceLocation::GetResourcePath().empty())
        ResourceLocation::SetResourcePath(InstancePath() + GetSkinFolder());
    else
        ResourceLocation::SetResourcePath(ResourceLocation::GetResourcePath());

    const UiResourceType type = GetResourceType();
    if (type == UiResourceType::Zip) {
        ResourceLocation::SetResourceZip(GetZipFileName(), true);
    } else if (type == UiResourceType::ZipResource) {
        // A resource identifier of decimal digits is a number, as the resource compiler has it.
        const std::wstring id = GetResourceId();
        // Example: "101" parses to 101 and prints back the same, so it is looked up as a number.
        // "0101" fails that round trip and is looked up by name. Numbers are taken only in
        // 1..65535.
        const int number = ParseInt(id);
        const auto archive =
            number > 0 && number < 0x10000 && std::to_wstring(number) == id
                ? platform::FindEmbeddedResource(L"ZIPRES", static_cast<unsigned>(number))
                : platform::FindEmbeddedResource(L"ZIPRES", id);
        // An empty result means there is no such resource. The -1 only matters for an override of
        // OnBuildFailed that returns.
        if (archive.empty()) {
            OnBuildFailed(L"no skin archive \"ZIPRES\" " + id + L" in the executable");
            return -1;
        }
        ResourceLocation::SetResourceZip(archive.data(), archive.size());
    }

    WindowBuilder builder;
    bool loaded = false;
    // With Resource, the skin file names an integer identifier of an "xml" resource, accepted only
    // in 1..65535; other types load the skin file by name from the location set above.
    if (type == UiResourceType::Resource) {
        const int id = ParseInt(GetSkinFile());
        loaded = id > 0 && id < 0x10000 && builder.Load(static_cast<unsigned>(id), L"xml");
    } else {
        loaded = builder.Load(GetSkinFile());
    }
    // CreateRoot is tried only after a successful load, and either failure reports the markup's
    // last error.
    std::unique_ptr<Control> root = loaded ? builder.CreateRoot(this, &m_PaintManager) : nullptr;
    if (!root) {
        OnBuildFailed(builder.GetMarkup().GetLastErrorMessage());
        return -1;
    }
    // The tree is attached before this window becomes the notifier and before InitWindow runs, so
    // derived classes can already find their controls there.
    m_PaintManager.AttachRoot(std::move(root));
    m_PaintManager.AddNotifier(this);
    InitWindow();
    return 0;
}

void SkinWnd::OnBuildFailed(const std::wstring& reason)
{
    // An empty reason writes nothing to stderr, but the message box still appears.
    if (!reason.empty())
        std::fprintf(stderr, "skin: %ls\n", reason.c_str());
    platform::ShowMessageBox(m_hWnd, L"加载资源文件失败", L"UiKit",
                             platform::MessageBoxIcon::Error);
    // _Exit skips destructors and atexit handlers, so output streams are flushed here first.
    std::fflush(nullptr);
    std::_Exit(1);
}

std::intptr_t SkinWnd::OnNcHitTest(std::uint32_t, std::uintptr_t, std::intptr_t lParam,
                                   bool& handled)
{
    using namespace platform;
    handled = true;
    // Hit-testing works in window coordinates: the screen point from lParam minus the window's
    // top-left corner.
    const Rect window = GetWindowRect(m_hWnd);
    const Point screen = UnpackPoint(lParam);
    const Point pt{screen.x - window.left, screen.y - window.top};
    const int width = window.Width();
    const int height = window.Height();
    // Resize borders apply only when the window is not maximised. Example: an 800x600 window with
    // a size box of 4 on each side. (2, 300) is left, (797, 2) is top-right because 2 < 4 and 797
    // > 796, and (400, 300) falls through.
    if (!IsMaximized(m_hWnd)) {
        const Rect& box = m_PaintManager.GetSizeBox();
        if (pt.y < box.top) {
            if (pt.x < box.left)
                return kHitTopLeft;
            if (pt.x > width - box.right)
                return kHitTopRight;
            return kHitTop;
        }
        if (pt.y > height - box.bottom) {
            if (pt.x < box.left)
                return kHitBottomLeft;
            if (pt.x > width - box.right)
                return kHitBottomRight;
            return kHitBottom;
        }
        if (pt.x < box.left)
            return kHitLeft;
        if (pt.x > width - box.right)
            return kHitRight;
    }
    // The caption band is inset from the left, top and right edges, while its bottom is an
    // absolute height. Inside it, any control except Button, Option and Text (compared ignoring
    // case) drags the window; elsewhere, or over no control, the point is client area.
    const Rect& caption = m_PaintManager.GetCaptionRect();
    if (pt.x >= caption.left && pt.x < width - caption.right && pt.y >= caption.top &&
        pt.y < caption.bottom) {
        const Control* control = m_PaintManager.FindControlAt(pt);
        if (control != nullptr &&
            !platform::EqualNamesIgnoringCase(control->GetClass(), L"Button") &&
            !platform::EqualNamesIgnoringCase(control->GetClass(), L"Option") &&
            !platform::EqualNamesIgnoringCase(control->GetClass(), L"Text"))
            return kHitCaption;
    }
    return kHitClient;
}

std::intptr_t SkinWnd::OnGetMinMaxInfo(std::uint32_t, std::uintptr_t, std::intptr_t lParam,
                                       bool& handled)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries the structure's address
    auto* info = reinterpret_cast<platform::MinMaxInfo*>(lParam);
    // Maximising fills this window's work area rather than the whole screen, and the minimum track
    // size comes from the skin. handled stays false, so default processing runs as well.
    if (info != nullptr) {
        const platform::Rect work = platform::GetWorkArea(m_hWnd);
        info->maxPosition = {work.left, work.top};
        info->maxTrackSize = {work.Width(), work.Height()};
        info->maxSize = info->maxTrackSize;
        const Size minimum = m_PaintManager.GetMinInfo();
        info->minTrackSize = {minimum.cx, minimum.cy};
    }
    handled = false;
    return 0;
}

std::intptr_t SkinWnd::OnSize(std::uint32_t, std::uintptr_t wParam, std::intptr_t, bool& handled)
{
    // Nothing is reshaped while minimised; otherwise the rounded corners are reapplied at the new
    // size, but only when both radii are positive.
    if (wParam != platform::kSizeMinimized) {
        const Size round = m_PaintManager.GetRoundCorner();
        if (round.cx > 0 && round.cy > 0)
            platform::SetWindowRoundCorners(m_hWnd, round.cx, round.cy);
        UpdateMaximizeButtons();
    }
    handled = false;
    return 0;
}

void SkinWnd::UpdateMaximizeButtons()
{
    Control* maxButton = m_PaintManager.FindControl(L"maxbtn");
    Control* restoreButton = m_PaintManager.FindControl(L"restorebtn");
    // Both buttons must exist in the skin; if either is missing, nothing changes.
    if (maxButton == nullptr || restoreButton == nullptr)
        return;
    const bool maximized = platform::IsMaximized(m_hWnd);
    maxButton->SetVisible(!maximized);
    restoreButton->SetVisible(maximized);
}

std::intptr_t SkinWnd::OnSysCommand(std::uint32_t message, std::uintptr_t wParam,
                                    std::intptr_t lParam, bool& handled)
{
    handled = true;
    // The low four bits of a system-command code are masked off, since system menus use them
    // internally. Close becomes kMsgClose, so it goes through OnClose like any other close.
    if ((wParam & 0xFFF0) == platform::kScClose) {
        platform::SendMessage(m_hWnd, platform::kMsgClose, 0, 0);
        return 0;
    }
    const bool wasMaximized = platform::IsMaximized(m_hWnd);
    // The default handling may destroy the window, hence the IsWindow check. The buttons are
    // updated only when the maximised state actually changed.
    const std::intptr_t result = NativeWnd::HandleMessage(message, wParam, lParam);
    if (platform::IsWindow(m_hWnd) && wasMaximized != platform::IsMaximized(m_hWnd))
        UpdateMaximizeButtons();
    return result;
}

void SkinWnd::OnClick(Notification& notification)
{
    // Only these four names are acted on; clicks on other controls are ignored here.
    if (notification.sender == nullptr)
        return;
    const std::wstring& name = notification.sender->GetName();
    if (name == L"closebtn")
        Close(1);
    else if (name == L"minbtn")
        SendMessage(platform::kMsgSysCommand, platform::kScMinimize);
    else if (name == L"maxbtn")
        SendMessage(platform::kMsgSysCommand, platform::kScMaximize);
    else if (name == L"restorebtn")
        SendMessage(platform::kMsgSysCommand, platform::kScRestore);
}

bool SkinWnd::OnDefaultKey(std::uintptr_t virtualKey)
{
    if (virtualKey == platform::kVkEscape) {
        Close(1);
        return true;
    }
    return false;
}

std::intptr_t SkinWnd::MessageHandler(std::uint32_t message, std::uintptr_t wParam, std::intptr_t,
                                      bool& handled)
{
    // Enter is passed on too, but the base OnDefaultKey returns false for it, so only Escape is
    // consumed unless a derived class handles Enter.
    if (message == platform::kMsgKeyDown &&
        (wParam == platform::kVkReturn || wParam == platform::kVkEscape))
        handled = OnDefaultKey(wParam);
    return 0;
}

void SkinWnd::Notify(Notification& notification)
{
    // The result of Dispatch is dropped: a notification with no handler is simply ignored.
    m_NotifyMap.Dispatch(notification);
}

void SkinWnd::OnWindowDestroyed(platform::WindowHandle)
{
    // Undoes the two registrations made in OnCreate.
    m_PaintManager.RemovePreMessageFilter(this);
    m_PaintManager.RemoveNotifier(this);
}

} // namespace uikit
