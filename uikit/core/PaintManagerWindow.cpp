// The window half of PaintManager: the control tree, input, notifications, timers and painting.
#include "platform/common/NameCompare.h"
#include "uikit/core/PaintManager.h"

#include "platform/Clock.h"
#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/UiContext.h"
#include "uikit/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <unordered_map>

namespace uikit {

namespace {

// Window sizes are kept within what an off-screen bitmap may reasonably take.
constexpr int kMaxWindowSide = 4096; // logical pixels; at a scale factor the bitmap is larger

// Unpacks the point a message carries in lParam. Most handlers treat the result as client
// coordinates, but the wheel handler treats it as a screen position and subtracts the window's
// origin itself.
Point ToPoint(std::intptr_t lParam)
{
    return platform::UnpackPoint(lParam);
}

// An event's key state: the mouse buttons a mouse message carried, and the keyboard's
// modifiers as they were for the message being handled.
std::uint16_t KeyStateOf(std::uintptr_t mouseKeys)
{
    // Only the two mouse-button bits are kept from the message's flags. The modifier bits are read
    // live from the keyboard, so a call with 0, as MakeEvent makes, yields just Shift, Control and
    // Alt.
    auto state = static_cast<std::uint16_t>(mouseKeys & (kKeyStateLButton | kKeyStateRButton));
    if (platform::IsKeyDown(platform::kVkShift))
        state |= kKeyStateShift;
    if (platform::IsKeyDown(platform::kVkControl))
        state |= kKeyStateControl;
    if (platform::IsKeyDown(platform::kVkMenu))
        state |= kKeyStateAlt;
    return state;
}

} // namespace

// ---- The tree ----

void PaintManager::Init(platform::WindowHandle window)
{
    // Everything tied to the previous window is dropped before the handle is replaced, so a
    // manager can be initialised again on another window. The root, the listeners and the filters
    // are left as they are.
    m_NameTable.clear();
    m_Images.clear();
    m_Fonts.clear();
    m_DefaultFont.reset();
    m_DefaultAttributes.clear();
    m_WindowAttributes.clear();
    m_OptionGroups.clear();
    m_Timers.Clear();
    // The accessibility provider is detached from the old handle before m_Window is overwritten,
    // because that handle is lost afterwards. The provider is then attached to the new window.
    if (m_Window != 0)
        platform::SetAccessibleProvider(m_Window, nullptr);
    m_Window = window;
    if (m_Window != 0)
        platform::SetAccessibleProvider(m_Window, &m_Accessible);
    // A no-activate setting made before Init had no window to apply to, so it is applied here once
    // a window exists.
    if (m_NoActivate && m_Window != 0)
        platform::SetWindowNoActivate(m_Window, true);
}

void PaintManager::SetNoActivate(bool on)
{
    // The flag is kept even without a window so that Init can apply it later.
    m_NoActivate = on;
    if (m_Window != 0)
        platform::SetWindowNoActivate(m_Window, on);
}

void PaintManager::AttachRoot(std::unique_ptr<Control> root)
{
    // Focus is cleared before the killfocus notification goes out, so listeners see no focused
    // control and a nested SetFocus starts from none.
    if (m_Focus != nullptr) {
        Control* old = m_Focus;
        m_Focus = nullptr;
        SendNotify(old, L"killfocus");
    }
    // Hover, click and key targets point into the old tree. They are dropped without any leave,
    // button-up or key-up event.
    m_Hover = m_Click = m_Key = nullptr;
    if (m_Root) {
        // Controls queued earlier are freed first. The old root is then queued rather than
        // destroyed, so a control of the old tree whose handler called this method can still
        // return through its own code.
        DeleteQueuedControls();
        // Pending async notifications may name controls of the old tree as senders, so they are
        // discarded instead of delivered.
        m_AsyncNotifications.Clear();
        m_NameTable.clear();
        m_OverlayPainters.clear();
        m_HoverWatchers.clear();
        QueueForDeletion(std::move(m_Root));
    }
    m_Root = std::move(root);
    // m_FirstLayout makes the next layout send "windowinit". m_FocusNeeded makes Render move focus
    // to the first tab stop once that layout has run.
    m_UpdateNeeded = true;
    m_FirstLayout = true;
    m_FocusNeeded = true;
    if (m_Root) {
        m_Root->NeedUpdate();
        InitControls(m_Root.get(), nullptr);
    }
    Invalidate();
    NotifyAccessible(nullptr, AccessibleChange::Children);
}

void PaintManager::NotifyAccessible(const Control* control, AccessibleChange change)
{
    // Nothing is sent without a window, or while no accessibility client is active.
    if (m_Window == 0 || !platform::IsAccessibilityActive())
        return;
    // A null control stands for the window itself, which uses the provider's root key. Any other
    // control is keyed by its own address.
    const platform::AccessibleProvider::Key key =
        control != nullptr ? static_cast<const void*>(control) : m_Accessible.GetRootKey();
    platform::NotifyAccessible(m_Window, key, change);
}

void PaintManager::InitControls(Control* control, Control* parent)
{
    if (control == nullptr)
        return;
    // Binds the subtree to this manager. Without a parent argument, the control keeps its current
    // parent.
    control->SetManager(this, parent != nullptr ? parent : control->GetParent(), true);
    // kFindAll with kFindMeFirst visits every control, the start control included, with parents
    // before their children. The callback returns null, so no control is picked and the walk
    // covers the whole tree.
    control->FindControl(
        [this](Control* c) {
            RegisterName(c);
            return nullptr;
        },
        nullptr, kFindAll | kFindMeFirst); // in tree order: the first of a name wins
}

void PaintManager::RegisterName(Control* control)
{
    const std::wstring& name = control->GetName();
    // Unnamed controls are never entered. A later control with a taken name gets no entry, so
    // FindControl cannot reach it by that name.
    if (!name.empty())
        m_NameTable.emplace(name, control); // the first of a name wins
}

Control* PaintManager::FindControl(std::wstring_view name) const
{
    // Returns null for names that were never registered or have since been forgotten.
    const auto it = m_NameTable.find(name);
    return it == m_NameTable.end() ? nullptr : it->second;
}

Control* PaintManager::FindControlAt(Point point) const
{
    if (!m_Root)
        return nullptr;
    // Hit-tests only visible controls that pass their hit test, preferring the topmost one. The
    // callback accepts the first control offered. The point is in logical client coordinates, the
    // same as m_LastMouse.
    return m_Root->FindControl([](Control* c) { return c; }, &point,
                               kFindVisible | kFindHitTest | kFindTopFirst);
}

bool PaintManager::RenameControl(Control* control, std::wstring_view name)
{
    // Fails for an empty name or a control of another manager. It also fails when the name is held
    // by a different control. Renaming a control to its own name succeeds.
    if (control == nullptr || name.empty() || control->GetManager() != this)
        return false;
    const auto taken = m_NameTable.find(name);
    if (taken != m_NameTable.end() && taken->second != control)
        return false;
    // The old entry is erased only if it points at this control. A control that lost a duplicate
    // name to another leaves that other control's entry in place. Example: X owns "a" and Y is
    // also named "a"; renaming Y to "b" keeps "a" mapped to X and adds "b" for Y.
    const auto old = m_NameTable.find(control->GetName());
    if (old != m_NameTable.end() && old->second == control)
        m_NameTable.erase(old);
    control->SetName(name);
    m_NameTable.emplace(std::wstring(name), control);
    return true;
}

void PaintManager::ForgetControl(Control* control)
{
    // Drops every pointer the manager holds to a control that is going away. Accessibility is told
    // first, while the control can still be keyed. Focus is cleared without any killfocus event.
    NotifyAccessible(control, AccessibleChange::Gone);
    if (m_Focus == control)
        m_Focus = nullptr;
    if (m_Hover == control)
        m_Hover = nullptr;
    if (m_Click == control)
        m_Click = nullptr;
    if (m_Key == control)
        m_Key = nullptr;
    std::erase(m_HoverWatchers, control);
    // Also kills any native timer that no other live record still uses.
    KillTimers(control);
    const auto it = m_NameTable.find(control->GetName());
    if (it != m_NameTable.end() && it->second == control)
        m_NameTable.erase(it);
    // Groups left empty by this are kept, unlike in RemoveOptionGroup.
    for (auto& [group, members] : m_OptionGroups)
        std::erase(members, control);
    m_AsyncNotifications.ForgetSender(control);
}

void PaintManager::QueueForDeletion(std::unique_ptr<Control> control)
{
    if (!control)
        return;
    // The control is held until the next DeleteQueuedControls call. An empty notification is
    // posted as a wake-up, which DeliverAsyncNotifications skips before it deletes the queue. A
    // window message follows only when Post returns true.
    m_DelayedCleanup.push_back(std::move(control));
    if (m_Window != 0 && m_AsyncNotifications.Post({}, true))
        platform::PostMessage(m_Window, kMsgAsyncNotify, 0, 0);
}

void PaintManager::DeleteQueuedControls()
{
    // Deleting may queue more (a container destroying its children): take turns until none.
    while (!m_DelayedCleanup.empty()) {
        // The list is moved out before anything is destroyed. A destructor that queues more
        // controls then pushes into m_DelayedCleanup and not into the vector being cleared.
        auto taken = std::move(m_DelayedCleanup);
        // A moved-from vector is valid but in an unspecified state, so it is emptied explicitly
        // before any destructor can append to it.
        m_DelayedCleanup.clear();
        // The controls are destroyed here, inside the loop, so that anything their destructors
        // queue is seen by the loop condition.
        taken.clear();
    }
}

// ---- Lists ----

namespace {

template <class T>
void AddOnce(std::vector<T*>& list, T* item)
{
    // Ignores null and pointers already present, so each list holds distinct pointers in the order
    // they were added. The search is linear.
    if (item != nullptr && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

} // namespace

void PaintManager::AddNotifier(NotifyListener* listener)
{
    AddOnce(m_Listeners, listener);
}
void PaintManager::RemoveNotifier(NotifyListener* listener)
{
    std::erase(m_Listeners, listener);
}
void PaintManager::AddPreMessageFilter(MessageFilter* filter, bool first)
{
    // Without first, the filter is appended only if absent, and an existing position stays as it
    // is. With first, it is moved or added to the front, so it runs before all other pre-filters.
    if (!first) {
        AddOnce(m_PreMessageFilters, filter);
        return;
    }
    std::erase(m_PreMessageFilters, filter);
    m_PreMessageFilters.insert(m_PreMessageFilters.begin(), filter);
}
void PaintManager::RemovePreMessageFilter(MessageFilter* filter)
{
    std::erase(m_PreMessageFilters, filter);
}
void PaintManager::AddMessageFilter(MessageFilter* filter)
{
    AddOnce(m_MessageFilters, filter);
}
void PaintManager::RemoveMessageFilter(MessageFilter* filter)
{
    std::erase(m_MessageFilters, filter);
}
void PaintManager::AddOverlayPainter(OverlayPainter* painter)
{
    AddOnce(m_OverlayPainters, painter);
}
void PaintManager::RemoveOverlayPainter(OverlayPainter* painter)
{
    std::erase(m_OverlayPainters, painter);
}
void PaintManager::AddHoverWatcher(Control* control)
{
    AddOnce(m_HoverWatchers, control);
}
void PaintManager::RemoveHoverWatcher(Control* control)
{
    std::erase(m_HoverWatchers, control);
}

// ---- Notifications ----

void PaintManager::SendNotify(Notification& notification, bool async, bool allowRepeat)
{
    // The timestamp is taken at send time even for async notifications. DeliverAsyncNotifications
    // puts it back after the synchronous pass has stamped it again, so listeners see when it was
    // sent, not when it was delivered.
    notification.timestamp = platform::TickCount();
    // An async notification is queued, and a window message is posted only when Post returns true
    // and a window exists. Without a window, nothing here triggers its delivery.
    if (async) {
        // Stamped with the mouse position and virtual window on delivery: both belong to the
        // UI thread.
        if (m_AsyncNotifications.Post(notification, allowRepeat) && m_Window != 0)
            platform::PostMessage(m_Window, kMsgAsyncNotify, 0, 0);
        return;
    }
    // Synchronous delivery stamps the last mouse position. The sender's virtual window is filled
    // in only when m_UsedVirtualWnd is set.
    notification.mouse = m_LastMouse;
    if (m_UsedVirtualWnd && notification.sender != nullptr)
        notification.virtualWnd = notification.sender->GetVirtualWnd();
    // The sender's own hooks run before any listener.
    if (notification.sender != nullptr) {
        for (auto& hook : notification.sender->OnNotify)
            hook(notification);
    }
    // Listeners are walked over a copy, so a Notify call may add or remove listeners. Each one is
    // checked against the live list again, so a listener removed earlier in the same pass is
    // skipped. One added during the pass is not called for this notification.
    const std::vector<NotifyListener*> listeners = m_Listeners;
    for (NotifyListener* listener : listeners) {
        if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end())
            listener->Notify(notification);
    }
}

void PaintManager::SendNotify(Control* sender, std::wstring_view type, std::uintptr_t wParam,
                              std::intptr_t lParam, bool async)
{
    Notification notification;
    notification.type = type;
    notification.sender = sender;
    notification.wParam = wParam;
    notification.lParam = lParam;
    // This overload always allows repeats.
    SendNotify(notification, async, true);
}

void PaintManager::DeliverAsyncNotifications()
{
    // Each queued entry goes through the synchronous path, which stamps the mouse and virtual
    // window on the UI thread.
    m_AsyncNotifications.Deliver([this](Notification& notification) {
        if (notification.type.empty())
            return; // only a wake-up for delayed deletion
        const std::uint32_t sent = notification.timestamp;
        SendNotify(notification, false, true);
        notification.timestamp = sent;
    });
    // Queued controls are deleted only after every notification has been delivered.
    DeleteQueuedControls();
}

// ---- Timers ----

bool PaintManager::SetTimer(Control* control, std::uintptr_t id, std::uint32_t intervalMs)
{
    if (control == nullptr)
        return false;
    std::uintptr_t nativeId = 0;
    // TimerTable maps the control's own id to a native id, returned through nativeId. An id
    // already running for that control is refused.
    if (m_Timers.Set(control, id, nativeId) == TimerTable::Outcome::AlreadyRunning)
        return false;
    // Without a window, the record is kept and success is reported, but no native timer is
    // started.
    return m_Window == 0 || platform::SetTimer(m_Window, nativeId, intervalMs);
}

bool PaintManager::KillTimer(Control* control, std::uintptr_t id)
{
    std::uintptr_t nativeId = 0;
    // Returns false for an id the table does not hold for this control.
    if (!m_Timers.Kill(control, id, nativeId))
        return false;
    // The native timer is stopped only when FindLive finds no live record left on that native id.
    if (m_Window != 0 && m_Timers.FindLive(nativeId) == nullptr)
        platform::KillTimer(m_Window, nativeId);
    return true;
}

void PaintManager::KillTimers(Control* control)
{
    for (const std::uintptr_t nativeId : m_Timers.RemoveAll(control)) {
        if (m_Window != 0 && m_Timers.FindLive(nativeId) == nullptr)
            platform::KillTimer(m_Window, nativeId);
    }
}

// ---- Focus and capture ----

void PaintManager::SetFocus(Control* control, bool takeWindowFocus)
{
    // The window takes keyboard focus first, even when the control is already focused or is null.
    // No-activate windows skip this step.
    if (takeWindowFocus && !m_NoActivate && m_Window != 0 && platform::GetFocus() != m_Window)
        platform::SetFocus(m_Window);
    if (control == m_Focus)
        return;
    // The old focus is cleared before its kill-focus event and notification, so their handlers see
    // nothing focused. That event's sender is the control gaining focus, which may be null.
    if (m_Focus != nullptr) {
        Control* old = m_Focus;
        m_Focus = nullptr;
        UiEvent event = MakeEvent(kEventKillFocus, control, 0, 0);
        SendEvent(old, event);
        SendNotify(old, L"killfocus");
    }
    // Null, foreign, hidden and disabled controls are refused. The old focus is already gone by
    // then, so such a call leaves nothing focused.
    if (control == nullptr || control->GetManager() != this || !control->IsVisible() ||
        !control->IsEnabled())
        return;
    m_Focus = control;
    UiEvent event = MakeEvent(kEventSetFocus, control, 0, 0);
    SendEvent(control, event);
    SendNotify(control, L"setfocus");
    // A setfocus handler may move focus elsewhere. The accessibility focus change is sent only if
    // this control still holds focus.
    if (m_Focus == control)
        NotifyAccessible(control, AccessibleChange::Focus);
}

bool PaintManager::FocusNextTabStop(bool forward)
{
    // A forward move while a layout is pending is deferred. m_FocusNeeded makes Render call this
    // again after LayoutIfNeeded, when visibility and positions are current. Returning true
    // reports the Tab as consumed.
    if (m_UpdateNeeded && forward) {
        m_FocusNeeded = true;
        Invalidate();
        return true;
    }
    if (!m_Root)
        return false;
    std::vector<Control*> stops;
    // Collects tab stops in tree order, parents first, among visible and enabled controls whose
    // keyboard input is enabled.
    m_Root->FindControl(
        [&stops](Control* c) {
            if ((c->GetBehaviourFlags() & kFlagTabStop) != 0 && c->IsKeyboardEnabled())
                stops.push_back(c);
            return nullptr;
        },
        nullptr, kFindVisible | kFindEnabled | kFindMeFirst);
    m_FocusNeeded = false;
    if (stops.empty())
        return false;
    // Example with stops A, B and C. Forward from C wraps to A, and backward from A wraps to C.
    // With focus elsewhere or nowhere, forward picks A and backward picks C.
    const auto current = std::find(stops.begin(), stops.end(), m_Focus);
    Control* next = nullptr;
    if (current == stops.end())
        next = forward ? stops.front() : stops.back();
    else if (forward)
        next = std::next(current) == stops.end() ? stops.front() : *std::next(current);
    else
        next = current == stops.begin() ? stops.back() : *std::prev(current);
    SetFocus(next, true);
    return true;
}

void PaintManager::SetCapture()
{
    // m_MouseCapture is set even without a window. Until ReleaseCapture it freezes the hover
    // target and the cursor shape in OnMouseMove and swallows context-menu messages.
    if (m_Window != 0)
        platform::SetCapture(m_Window);
    m_MouseCapture = true;
}

void PaintManager::ReleaseCapture()
{
    // The platform capture is released only if this window holds it, so another window's capture
    // is left alone. The flag is cleared in every case.
    if (m_MouseCapture && m_Window != 0 && platform::GetCapture() == m_Window)
        platform::ReleaseCapture();
    m_MouseCapture = false;
}

// ---- Invalidation ----

void PaintManager::Invalidate()
{
    if (m_Window != 0)
        platform::InvalidateRect(m_Window, nullptr);
}

void PaintManager::Invalidate(const Rect& rect)
{
    // Negative sides are raised to 0 before the empty test, so a rect lying wholly left of or
    // above the client area is dropped. Example: {-10, 5, -2, 20} becomes {0, 5, 0, 20}, which has
    // zero width.
    Rect area{std::max(rect.left, 0), std::max(rect.top, 0), std::max(rect.right, 0),
              std::max(rect.bottom, 0)};
    if (area.IsEmpty() || m_Window == 0)
        return;
    platform::InvalidateRect(m_Window, &area);
}

void PaintManager::RequestLayout()
{
    // Only sets the flag and invalidates nothing, so the layout waits for the next paint.
    m_UpdateNeeded = true;
}

// ---- Window attributes ----

void PaintManager::SetInitSize(int cx, int cy)
{
    // Each side is clamped to 0..kMaxWindowSide. The window is resized only before a root is
    // attached, and only when both sides are positive. Otherwise the value is just stored.
    m_InitSize = {std::clamp(cx, 0, kMaxWindowSide), std::clamp(cy, 0, kMaxWindowSide)};
    if (!m_Root && m_Window != 0 && m_InitSize.cx > 0 && m_InitSize.cy > 0)
        platform::ResizeWindow(m_Window, m_InitSize.cx, m_InitSize.cy);
}

void PaintManager::SetMinInfo(int cx, int cy)
{
    // The platform call here needs both sides positive. kMsgGetMinMaxInfo applies each positive
    // side on its own, so a zero side sets no limit.
    m_MinInfo = {std::clamp(cx, 0, kMaxWindowSide), std::clamp(cy, 0, kMaxWindowSide)};
    if (m_Window != 0 && m_MinInfo.cx > 0 && m_MinInfo.cy > 0)
        platform::SetMinimumSize(m_Window, m_MinInfo.cx, m_MinInfo.cy);
}

void PaintManager::SetMaxInfo(int cx, int cy)
{
    m_MaxInfo = {std::clamp(cx, 0, kMaxWindowSide), std::clamp(cy, 0, kMaxWindowSide)};
    if (m_Window != 0 && m_MaxInfo.cx > 0 && m_MaxInfo.cy > 0)
        platform::SetMaximumSize(m_Window, m_MaxInfo.cx, m_MaxInfo.cy);
}

void PaintManager::SetOpacity(std::uint8_t opacity)
{
    m_Opacity = opacity;
    if (m_Window != 0)
        platform::SetWindowOpacity(m_Window, opacity);
}

void PaintManager::SetLayered(bool layered)
{
    // Switching modes changes RootRect, which insets only when layered, and the clear value. So
    // the tree is marked for a full layout and the cached mask is dropped.
    if (m_Layered == layered)
        return;
    m_Layered = layered;
    m_LayeredAlpha.reset();
    if (m_Root)
        m_Root->NeedUpdate();
    Invalidate();
}

void PaintManager::SetLayeredOpacity(std::uint8_t opacity)
{
    if (m_LayeredOpacity == opacity)
        return;
    m_LayeredOpacity = opacity;
    // Multiplied into the picture when it is painted, not left to the compositor: its window
    // opacity is the non-layered "opacity" and would multiply again.
    if (m_Layered)
        Invalidate();
}

void PaintManager::SetLayeredImage(std::wstring_view description)
{
    // Setting an image turns layered mode on. SetLayered returns early when the mode is already
    // layered, so the cached mask is reset here as well.
    m_LayeredImage.SetDescription(std::wstring(description));
    m_LayeredAlpha.reset();
    SetLayered(true);
    Invalidate();
}

void PaintManager::SetLayeredInset(const Rect& inset)
{
    // Each side is clamped to 0..kMaxWindowSide, and an equal inset changes nothing.
    const Rect clamped{
        std::clamp(inset.left, 0, kMaxWindowSide), std::clamp(inset.top, 0, kMaxWindowSide),
        std::clamp(inset.right, 0, kMaxWindowSide), std::clamp(inset.bottom, 0, kMaxWindowSide)};
    if (clamped == m_LayeredInset)
        return;
    m_LayeredInset = clamped;
    m_LayeredAlpha.reset();
    // When not layered, the inset is only stored, because RootRect ignores it until layered mode
    // is on.
    if (!m_Layered)
        return;
    if (m_Root)
        m_Root->NeedUpdate();
    Invalidate();
}

namespace {

using WindowSetter = void (*)(PaintManager&, std::wstring_view);

std::uint8_t OpacityValue(std::wstring_view value)
{
    // Clamped before the narrowing cast, so 300 gives 255 and -5 gives 0 instead of wrapping.
    return static_cast<std::uint8_t>(std::clamp(ParseInt(value), 0, 255));
}

// Names compared without case, except the ones marked exact.
const std::unordered_map<std::wstring, WindowSetter>& WindowAttributes()
{
    // Keys are lowercase, and SetWindowAttribute lowers the name before this lookup, so "Size" and
    // "SIZE" both reach the "size" entry.
    static const std::unordered_map<std::wstring, WindowSetter> table = {
        {L"size",
         [](PaintManager& m, std::wstring_view v) {
             const Size s = ParseSizeValue(v);
             m.SetInitSize(s.cx, s.cy);
         }},
        {L"sizebox",
         [](PaintManager& m, std::wstring_view v) {
             m.SetSizeBox(ParseRect(v));
         }},
        {L"caption",
         [](PaintManager& m, std::wstring_view v) {
             m.SetCaptionRect(ParseRect(v));
         }},
        {L"roundcorner",
         [](PaintManager& m, std::wstring_view v) {
             const Size s = ParseSizeValue(v);
             // The corner size is clamped here because the setter receives it raw.
             m.SetRoundCorner(std::clamp(s.cx, 0, kMaxWindowSide),
                              std::clamp(s.cy, 0, kMaxWindowSide));
         }},
        {L"mininfo",
         [](PaintManager& m, std::wstring_view v) {
             const Size s = ParseSizeValue(v);
             m.SetMinInfo(s.cx, s.cy);
         }},
        {L"maxinfo",
         [](PaintManager& m, std::wstring_view v) {
             const Size s = ParseSizeValue(v);
             m.SetMaxInfo(s.cx, s.cy);
         }},
        {L"showdirty",
         [](PaintManager& m, std::wstring_view v) {
             // Any value other than "true", in any letter case, turns this off.
             m.SetShowUpdateRect(platform::EqualNamesIgnoringCase(v, L"true"));
         }},
        {L"opacity",
         [](PaintManager& m, std::wstring_view v) {
             m.SetOpacity(OpacityValue(v));
         }},
        {L"disabledfontcolor",
         [](PaintManager& m, std::wstring_view v) {
             m.SetDefaultDisabledColor(ParseColor(v));
         }},
        {L"defaultfontcolor",
         [](PaintManager& m, std::wstring_view v) {
             m.SetDefaultFontColor(ParseColor(v));
         }},
        {L"linkfontcolor",
         [](PaintManager& m, std::wstring_view v) {
             m.SetDefaultLinkFontColor(ParseColor(v));
         }},
        {L"linkhoverfontcolor",
         [](PaintManager& m, std::wstring_view v) {
             m.SetDefaultLinkHoverFontColor(ParseColor(v));
         }},
        {L"selectedcolor",
         [](PaintManager& m, std::wstring_view v) {
             m.SetDefaultSelectedBkColor(ParseColor(v));
         }},
    };
    return table;
}

const std::unordered_map<std::wstring_view, WindowSetter>& ExactWindowAttributes()
{
    // The views point at string literals, which live for the whole program. These names match only
    // when written exactly as shown.
    static const std::unordered_map<std::wstring_view, WindowSetter> table = {
        {L"noactivate",
         [](PaintManager& m, std::wstring_view v) {
             m.SetNoActivate(platform::EqualNamesIgnoringCase(v, L"true"));
         }},
        {L"layeredopacity",
         [](PaintManager& m, std::wstring_view v) {
             m.SetLayeredOpacity(OpacityValue(v));
         }},
        {L"layeredimage",
         [](PaintManager& m, std::wstring_view v) {
             m.SetLayeredImage(v);
         }},
    };
    return table;
}

} // namespace

void PaintManager::SetWindowAttribute(std::wstring_view name, std::wstring_view value)
{
    // The exact names are tried first, then the case-insensitive ones. Example: "LayeredOpacity"
    // misses the exact table, and its lowered form misses the other, so it is stored as text
    // instead of applied.
    if (const auto it = ExactWindowAttributes().find(name); it != ExactWindowAttributes().end()) {
        it->second(*this, value);
        return;
    }
    if (const auto it = WindowAttributes().find(ToLowerAscii(name));
        it != WindowAttributes().end()) {
        it->second(*this, value);
        return;
    }
    // An unknown name is kept as raw text for GetWindowAttributeText, unless the name or the value
    // is empty.
    if (!name.empty() && !value.empty())
        m_WindowAttributes.emplace(std::wstring(name), std::wstring(value)); // the first wins
}

const std::wstring* PaintManager::GetWindowAttributeText(std::wstring_view name) const
{
    const auto it = m_WindowAttributes.find(name);
    // The pointer refers into the table and stays usable until that entry is erased, for example
    // by Init.
    return it == m_WindowAttributes.end() ? nullptr : &it->second;
}

void PaintManager::AddDefaultAttributeList(std::wstring_view className, std::wstring_view list,
                                           bool shared)
{
    // shared stores the list in m_Context's table instead of this manager's. Unlike window
    // attributes, a later list replaces an earlier one for the same class.
    auto& table = shared ? m_Context.defaultAttributes : m_DefaultAttributes;
    table.insert_or_assign(std::wstring(className), std::wstring(list));
}

const std::wstring* PaintManager::GetDefaultAttributeList(std::wstring_view className) const
{
    // This manager's own list takes precedence over the shared one for the same class.
    if (const auto it = m_DefaultAttributes.find(className); it != m_DefaultAttributes.end())
        return &it->second;
    const auto& shared = m_Context.defaultAttributes;
    const auto it = shared.find(className);
    return it == shared.end() ? nullptr : &it->second;
}

void PaintManager::AddOptionGroup(std::wstring_view group, Control* control)
{
    // operator[] creates the group on first use.
    auto& members = m_OptionGroups[std::wstring(group)];
    AddOnce(members, control);
}

const std::vector<Control*>* PaintManager::GetOptionGroup(std::wstring_view group) const
{
    const auto it = m_OptionGroups.find(group);
    return it == m_OptionGroups.end() ? nullptr : &it->second;
}

void PaintManager::RemoveOptionGroup(std::wstring_view group, Control* control)
{
    const auto it = m_OptionGroups.find(group);
    if (it == m_OptionGroups.end())
        return;
    std::erase(it->second, control);
    // The group itself is erased once its last member leaves.
    if (it->second.empty())
        m_OptionGroups.erase(it);
}

// ---- Messages ----

UiEvent PaintManager::MakeEvent(int type, Control* sender, std::uintptr_t wParam,
                                std::intptr_t lParam) const
{
    UiEvent event;
    event.type = type;
    event.sender = sender;
    event.timestamp = platform::TickCount();
    event.mouse = m_LastMouse;
    // Only the modifier keys are set here. The mouse handlers overwrite keyState with the
    // message's button bits.
    event.keyState = KeyStateOf(0);
    event.wParam = wParam;
    event.lParam = lParam;
    return event;
}

void PaintManager::SendEvent(Control* control, UiEvent& event)
{
    if (control != nullptr)
        control->Event(event);
}

void PaintManager::OnMouseMove(Point at, std::uintptr_t wParam, std::intptr_t lParam)
{
    // Hover and leave tracking is armed once per entry into the window. kMsgMouseHover and
    // kMsgMouseLeave clear m_MouseTracking, so the next move arms it again.
    if (!m_MouseTracking && m_Window != 0) {
        // Once a tooltip was shown, the next comes sooner.
        platform::TrackMouse(m_Window,
                             m_ToolTip ? std::min<std::uint32_t>(m_HoverTime, 500) : m_HoverTime);
        m_MouseTracking = true;
    }
    // The position is stored before the hit test, so even a move ignored below still updates
    // m_LastMouse.
    m_LastMouse = at;
    Control* under = FindControlAt(at);
    // A control under the mouse that belongs to another manager ends handling: no leave, enter or
    // move event is sent.
    if (under != nullptr && under->GetManager() != this)
        return;
    UiEvent event = MakeEvent(kEventMouseMove, nullptr, wParam, lParam);
    event.keyState = KeyStateOf(wParam);
    // The hover target changes only without capture, so during a drag it stays on the pressed
    // control.
    if (!m_MouseCapture && under != m_Hover) {
        if (m_ToolTip)
            m_ToolTip->Hide(); // it belonged to the control the mouse left
        // The old hover target is cleared before its leave event, so its handler sees no hover
        // target.
        if (m_Hover != nullptr) {
            UiEvent leave = event;
            leave.type = kEventMouseLeave;
            leave.sender = m_Hover;
            Control* old = m_Hover;
            m_Hover = nullptr;
            SendEvent(old, leave);
        }
        // Every hover watcher gets a leave event whenever the hover target changes, whether or not
        // it is the control left. The list is copied because handlers may remove watchers, and
        // each watcher is checked again before sending.
        for (Control* watcher : std::vector<Control*>(m_HoverWatchers)) {
            UiEvent leave = event;
            leave.type = kEventMouseLeave;
            leave.sender = watcher;
            if (std::find(m_HoverWatchers.begin(), m_HoverWatchers.end(), watcher) !=
                m_HoverWatchers.end())
                SendEvent(watcher, leave);
        }
        if (under != nullptr) {
            m_Hover = under;
            UiEvent enter = event;
            enter.type = kEventMouseEnter;
            enter.sender = under;
            SendEvent(under, enter);
        }
    }
    // While a button is held, moves go to the pressed control even over another control or none.
    // Otherwise they go to the control under the mouse.
    Control* target = m_Click != nullptr ? m_Click : under;
    if (target != nullptr) {
        event.sender = target;
        SendEvent(target, event);
    }
    // The cursor shape follows the control under the mouse.
    if (!m_MouseCapture) {
        // Empty space and controls without kFlagSetCursor get the arrow.
        Control* shaped = FindControlAt(at);
        if (shaped != nullptr && (shaped->GetBehaviourFlags() & kFlagSetCursor) != 0) {
            UiEvent cursor = MakeEvent(kEventSetCursor, shaped, 0, 0);
            SendEvent(shaped, cursor);
        } else if (m_Window != 0) {
            platform::SetCursor(platform::Cursor::Arrow);
        }
    }
}

void PaintManager::OnButton(int type, Point at, std::uintptr_t wParam, std::intptr_t lParam)
{
    // A click takes keyboard focus for the window unless the window is no-activate.
    if (!m_NoActivate && m_Window != 0 && platform::GetFocus() != m_Window)
        platform::SetFocus(m_Window);
    m_LastMouse = at;
    Control* control = FindControlAt(at);
    if (control == nullptr || control->GetManager() != this)
        return;
    // The hit control becomes the click target and gets focus and mouse capture before its event
    // is sent.
    m_Click = control;
    control->SetFocus();
    SetCapture();
    UiEvent event = MakeEvent(type, control, wParam, lParam);
    event.keyState = KeyStateOf(wParam);
    SendEvent(control, event);
}

bool PaintManager::MessageHandler(std::uint32_t message, std::uintptr_t wParam,
                                  std::intptr_t lParam, std::intptr_t& result)
{
    using namespace platform;
    // True means the message was handled and result holds the answer. False leaves it to other
    // handling.
    if (m_Window == 0)
        return false;
    // Filters run over a copy, so a filter may remove itself. The first one that sets handled ends
    // processing, but the stored position is still updated for the mouse messages it swallows.
    for (MessageFilter* filter : std::vector<MessageFilter*>(m_MessageFilters)) {
        bool handled = false;
        const std::intptr_t filtered = filter->MessageHandler(message, wParam, lParam, handled);
        if (handled) {
            if (message == kMsgMouseMove || message == kMsgLButtonDown ||
                message == kMsgLButtonUp || message == kMsgLButtonDblClk ||
                message == kMsgRButtonDown)
                m_LastMouse = ToPoint(lParam);
            result = filtered;
            return true;
        }
    }
    result = 0;
    switch (message) {
    case kMsgClose: {
        // Hover, pressed control and focus are released with their usual events before the window
        // goes, and the tooltip is dropped. Keyboard focus returns to the owner window if this
        // window held it, and false lets default handling run.
        if (m_Hover != nullptr) {
            UiEvent leave = MakeEvent(kEventMouseLeave, m_Hover, 0, 0);
            Control* hover = m_Hover;
            m_Hover = nullptr;
            SendEvent(hover, leave);
        }
        if (m_Click != nullptr) {
            UiEvent up = MakeEvent(kEventButtonUp, m_Click, 0, 0);
            Control* click = m_Click;
            m_Click = nullptr;
            SendEvent(click, up);
        }
        SetFocus(nullptr, false);
        m_ToolTip.reset();
        const WindowHandle owner = GetOwner(m_Window);
        if (platform::GetFocus() == m_Window && owner != 0)
            platform::SetFocus(owner);
        return false;
    }
    case kMsgPaint:
        OnPaint();
        return true;
    case kMsgGetMinMaxInfo: {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the message carries the structure's address
        auto* info = reinterpret_cast<MinMaxInfo*>(lParam);
        if (info != nullptr) {
            // Each positive limit overrides that one side only. A zero side keeps the value
            // already in the structure.
            if (m_MinInfo.cx > 0)
                info->minTrackSize.x = m_MinInfo.cx;
            if (m_MinInfo.cy > 0)
                info->minTrackSize.y = m_MinInfo.cy;
            if (m_MaxInfo.cx > 0)
                info->maxTrackSize.x = m_MaxInfo.cx;
            if (m_MaxInfo.cy > 0)
                info->maxTrackSize.y = m_MaxInfo.cy;
        }
        return false;
    }
    case kMsgSize: {
        // The focused control is told about the resize first. The whole tree is then marked for
        // layout, which runs at the next paint.
        if (m_Focus != nullptr) {
            UiEvent event = MakeEvent(kEventWindowSize, m_Focus, wParam, lParam);
            SendEvent(m_Focus, event);
        }
        if (m_Root)
            m_Root->NeedUpdate();
        m_UpdateNeeded = true;
        Invalidate();
        return true;
    }
    case kMsgTimer: {
        const TimerTable::Record* record = m_Timers.FindLive(wParam);
        // Native ids that are not, or no longer, in the table are swallowed. The event carries the
        // control's own timer id, not the native one.
        if (record == nullptr)
            return true;
        UiEvent event = MakeEvent(kEventTimer, record->control, record->controlId, lParam);
        SendEvent(record->control, event);
        return true;
    }
    case kMsgMouseHover: {
        // Ends the tracking that OnMouseMove armed.
        m_MouseTracking = false;
        const Point at = ToPoint(lParam);
        Control* control = FindControlAt(at);
        if (control == nullptr || control->GetManager() != this)
            return true;
        UiEvent event = MakeEvent(kEventMouseHover, control, wParam, lParam);
        event.mouse = at;
        SendEvent(control, event);
        const std::wstring tip = LanguageText(control->GetToolTip());
        // A tooltip is shown only if the hover handler left the same control under the point. It
        // is skipped when there is no default font.
        if (!tip.empty() && control == FindControlAt(at)) {
            if (!m_ToolTip)
                m_ToolTip = std::make_unique<ToolTip>();
            const Rect window = GetWindowRect(m_Window);
            const platform::Font* font = GetDefaultFontInfo().font.get();
            if (font != nullptr)
                m_ToolTip->Show(m_Window, {window.left + at.x, window.top + at.y + 20}, tip,
                                control->GetToolTipWidth(), *font);
        }
        return true;
    }
    case kMsgMouseLeave: {
        if (m_ToolTip)
            m_ToolTip->Hide();
        // Only when tracking was armed. If the cursor is still inside, the move is replayed at its
        // real position. Otherwise it is replayed at (-1, -1), outside every control, so the hover
        // target gets its leave event.
        if (m_MouseTracking) {
            const Point at = GetCursorPos(m_Window);
            const Rect client = GetWindowRect(m_Window);
            const bool inside = at.x >= 0 && at.y >= 0 && at.x < client.Width() &&
                                at.y < client.Height() && !IsMinimized(m_Window);
            m_MouseTracking = false;
            OnMouseMove(inside ? at : Point{-1, -1}, 0,
                        inside ? PackPoint(at.x, at.y) : PackPoint(-1, -1));
            // The replayed move armed tracking again. Clearing the flag afterwards lets the next
            // real move arm it anew.
            m_MouseTracking = false;
        }
        return false;
    }
    case kMsgShowWindow:
        // Readers list the windows on screen.
        NotifyAccessible(nullptr, AccessibleChange::States);
        return false;
    case kMsgSetFocus:
        NotifyAccessible(nullptr, AccessibleChange::Activated);
        if (m_Focus != nullptr)
            NotifyAccessible(m_Focus, AccessibleChange::Focus);
        return false;
    case kMsgKillFocus:
        NotifyAccessible(nullptr, AccessibleChange::Deactivated);
        [[fallthrough]];
    case kMsgEnable:
        // A tooltip goes with the window's attention: when it loses the focus, is disabled, or
        // a modal dialog opens over it.
        if (m_ToolTip && (message == kMsgKillFocus || wParam == 0))
            m_ToolTip->Hide();
        return false;
    case kMsgMouseMove:
        OnMouseMove(ToPoint(lParam), wParam, lParam);
        return true;
    case kMsgLButtonDown:
        OnButton(kEventButtonDown, ToPoint(lParam), wParam, lParam);
        return true;
    case kMsgLButtonDblClk:
        OnButton(kEventDblClick, ToPoint(lParam), wParam, lParam);
        return true;
    case kMsgRButtonDown:
        OnButton(kEventRButtonDown, ToPoint(lParam), wParam, lParam);
        return true;
    case kMsgLButtonUp: {
        m_LastMouse = ToPoint(lParam);
        // Capture is released even when no control was pressed.
        ReleaseCapture();
        if (m_Click == nullptr)
            return true;
        Control* click = m_Click;
        UiEvent event = MakeEvent(kEventButtonUp, click, wParam, lParam);
        event.keyState = KeyStateOf(wParam);
        // The click target is cleared before its button-up event, so the handler sees no pressed
        // control.
        m_Click = nullptr;
        SendEvent(click, event);
        return true;
    }
    case kMsgRButtonUp:
        // Only the capture is released. No button-up event goes to the control, and m_Click stays
        // set for the context-menu message.
        ReleaseCapture();
        return false;
    case kMsgContextMenu: {
        // The event goes to the control pressed with the right button. A context menu while
        // capture is still held, or with no pressed control, is swallowed. lParam carries the
        // control's address.
        if (m_MouseCapture || m_Click == nullptr)
            return true;
        Control* click = m_Click;
        m_Click = nullptr;
        UiEvent event =
            MakeEvent(kEventContextMenu, click, wParam, reinterpret_cast<std::intptr_t>(click));
        SendEvent(click, event);
        return true;
    }
    case kMsgMouseWheel: {
        const Point screen = ToPoint(lParam);
        const Rect window = GetWindowRect(m_Window);
        // The wheel message carries a screen position, so the window's origin is subtracted to get
        // client coordinates.
        const Point at{screen.x - window.left, screen.y - window.top};
        m_LastMouse = at;
        Control* control = FindControlAt(at);
        if (control == nullptr || control->GetManager() != this)
            return true;
        // The signed delta is the high 16 bits of wParam, and the event's wParam is 1 for a
        // negative delta, 0 otherwise. Example: wParam 0xFF880000 gives delta -120, so the event's
        // wParam is 1.
        const auto delta = static_cast<std::int16_t>((wParam >> 16) & 0xFFFF);
        UiEvent event = MakeEvent(kEventScrollWheel, control, delta < 0 ? 1 : 0, lParam);
        event.mouse = at;
        SendEvent(control, event);
        // A move is replayed at the same point, so the hover target follows whatever control the
        // scroll left under the pointer.
        OnMouseMove(m_LastMouse, 0, PackPoint(m_LastMouse.x, m_LastMouse.y));
        return true;
    }
    case kMsgKeyDown:
    case kMsgChar: {
        // Without focus, the key is left to other handling.
        if (m_Focus == nullptr)
            return false;
        UiEvent event =
            MakeEvent(message == kMsgKeyDown ? kEventKeyDown : kEventChar, m_Focus, wParam, lParam);
        event.key = static_cast<wchar_t>(wParam);
        // m_Key remembers the receiver, so the key-up reaches the same control even if focus moves
        // in between.
        m_Key = m_Focus;
        SendEvent(m_Focus, event);
        return true;
    }
    case kMsgImeComposition: {
        if (m_Focus == nullptr)
            return false;
        UiEvent event = MakeEvent(kEventImeComposition, m_Focus, wParam, lParam);
        SendEvent(m_Focus, event);
        return true;
    }
    case kMsgKeyUp: {
        // A key-up with no recorded key-down target is left to other handling.
        if (m_Key == nullptr)
            return false;
        Control* key = m_Key;
        UiEvent event = MakeEvent(kEventKeyUp, key, wParam, lParam);
        event.key = static_cast<wchar_t>(wParam);
        m_Key = nullptr;
        SendEvent(key, event);
        return true;
    }
    case kMsgAsyncNotify:
        DeliverAsyncNotifications();
        return true;
    default:
        return false;
    }
}

bool PaintManager::PreMessageHandler(std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam, std::intptr_t& result)
{
    using namespace platform;
    // These run for queued messages before dispatch, through PreTranslateMessage. True means
    // consumed.
    for (MessageFilter* filter : std::vector<MessageFilter*>(m_PreMessageFilters)) {
        bool handled = false;
        const std::intptr_t filtered = filter->MessageHandler(message, wParam, lParam, handled);
        if (handled) {
            result = filtered;
            return true;
        }
    }
    switch (message) {
    case kMsgKeyDown:
        if (wParam == kVkTab) {
            // A control that wants Tab gets it as an ordinary key.
            if (m_Focus != nullptr && m_Focus->IsWantTab())
                return false; // the control types the Tab itself
            // Shift held means backwards.
            FocusNextTabStop(!IsKeyDown(kVkShift));
            return true;
        }
        return false;
    case kMsgSysKeyDown:
        // System keys go to the focused control but are never reported as consumed.
        if (m_Focus != nullptr) {
            UiEvent event = MakeEvent(kEventSysKey, m_Focus, wParam, lParam);
            event.key = static_cast<wchar_t>(wParam);
            SendEvent(m_Focus, event);
        }
        return false;
    case kMsgSysChar:
        return HandleShortcut(static_cast<wchar_t>(wParam));
    default:
        return false;
    }
}

bool PaintManager::HandleShortcut(wchar_t character)
{
    if (!m_Root)
        return false;
    // Both sides are upper-cased with towupper, so shortcuts match without case.
    const wchar_t wanted = static_cast<wchar_t>(std::towupper(character));
    bool pickNext = false;
    Control* picked = m_Root->FindControl(
        [&](Control* c) -> Control* {
            if (pickNext) {
                // Once a label has matched, the next visited control is picked whatever its
                // shortcut, as long as its class name has no "Label". Example: a label with
                // shortcut N followed by an edit box; Alt+n focuses and activates the edit box.
                if (c->GetClass().find(L"Label") == std::wstring_view::npos)
                    return c;
                return nullptr;
            }
            if (c->GetShortcut() != 0 &&
                static_cast<wchar_t>(std::towupper(c->GetShortcut())) == wanted) {
                // A match whose class name contains "Label" is not picked itself. It passes the
                // pick to the next non-label control in tree order.
                if (c->GetClass().find(L"Label") == std::wstring_view::npos)
                    return c;
                pickNext = true;
            }
            return nullptr;
        },
        nullptr, kFindVisible | kFindEnabled | kFindMeFirst);
    if (picked == nullptr)
        return false;
    picked->SetFocus();
    picked->Activate();
    return true;
}

bool PaintManager::PreTranslateMessage(const platform::Message& message)
{
    // Finds the manager that owns the message's window among the current context's managers and
    // runs its pre-handler. Messages for other windows, or with no window, are not consumed.
    for (PaintManager* manager : UiContext::Current().managers) {
        if (manager->m_Window == message.window && message.window != 0) {
            std::intptr_t result = 0;
            return manager->PreMessageHandler(message.message, message.wParam, message.lParam,
                                              result);
        }
    }
    return false;
}

// ---- Painting ----

void PaintManager::LayoutIfNeeded(Size size)
{
    // Does nothing unless a layout was requested and a root exists.
    if (!m_UpdateNeeded || !m_Root)
        return;
    m_UpdateNeeded = false;
    // A zero size clears the request but lays nothing out.
    if (size.cx > 0 && size.cy > 0) {
        // If the root itself needs an update, it is laid out whole in RootRect. Otherwise only the
        // controls flagged by kFindUpdateTest are placed again at their current positions, and a
        // floating one has its parent placed again instead.
        if (m_Root->IsUpdateNeeded()) {
            // The mask is drawn over RootRect of a size, so a full layout drops it.
            m_LayeredAlpha.reset();
            m_Root->SetPos(RootRect(size), true);
        } else {
            std::vector<Control*> stale;
            m_Root->FindControl(
                [&stale](Control* c) {
                    stale.push_back(c);
                    return nullptr;
                },
                nullptr, kFindVisible | kFindMeFirst | kFindUpdateTest);
            for (Control* control : stale) {
                if (control->IsFloat() && control->GetParent() != nullptr)
                    control->GetParent()->SetPos(control->GetParent()->GetPos(), true);
                else
                    control->SetPos(control->GetPos(), true);
            }
        }
    }
    // "windowinit" is sent once, after the first call that passes the checks above, even if a zero
    // size meant nothing was laid out.
    if (m_FirstLayout) {
        m_FirstLayout = false;
        SendNotify(m_Root.get(), L"windowinit");
    }
}

Rect PaintManager::RootRect(Size size) const
{
    // When layered, each side is inset, and right and bottom never fall below left and top.
    // Example: size 300x200 with inset {10, 10, 10, 30} gives {10, 10, 290, 170}. Size 15x200
    // gives right = max(10, 5) = 10, so the width is empty.
    if (!m_Layered)
        return {0, 0, size.cx, size.cy};
    const Rect& inset = m_LayeredInset;
    return {inset.left, inset.top, std::max(inset.left, size.cx - inset.right),
            std::max(inset.top, size.cy - inset.bottom)};
}

void PaintManager::Render(Size size, const Rect& area)
{
    size.cx = std::clamp(size.cx, 0, kMaxWindowSide);
    size.cy = std::clamp(size.cy, 0, kMaxWindowSide);
    m_Painting = true;
    // Focus is tried before layout only when no layout is pending. Otherwise FocusNextTabStop
    // would just defer again, so it is tried after layout, once LayoutIfNeeded has cleared
    // m_UpdateNeeded.
    if (m_FocusNeeded && !m_UpdateNeeded)
        FocusNextTabStop(true);
    LayoutIfNeeded(size);
    if (m_FocusNeeded)
        FocusNextTabStop(true);
    // Laid out in logical pixels, painted at the window's scale factor.
    const double scale = m_Window != 0 ? platform::GetWindowScale(m_Window) : 1.0;
    // The device size rounds up. Example: 101 logical pixels at scale 1.25 is 126.25, so the
    // bitmap is 127 pixels.
    const int deviceWidth = static_cast<int>(std::ceil(size.cx * scale));
    const int deviceHeight = static_cast<int>(std::ceil(size.cy * scale));
    // The bitmap is recreated only when its size changes, and the mask goes with it because both
    // must share one size. A zero side leaves no bitmap, so nothing is painted or presented.
    if (!m_Offscreen || m_Offscreen->Width() != deviceWidth ||
        m_Offscreen->Height() != deviceHeight) {
        m_Offscreen = deviceWidth > 0 && deviceHeight > 0
                          ? platform::Bitmap::Create(deviceWidth, deviceHeight)
                          : nullptr;
        m_LayeredAlpha.reset();
    }
    if (m_Offscreen) {
        const Rect whole{0, 0, size.cx, size.cy};
        Rect paint = platform::Intersect(area, whole);
        // Example at scale 1.5: a paint area {10, 10, 20, 20} grows to {9, 9, 21, 21}, clipped to
        // the client area.
        const bool fractional = scale != std::floor(scale);
        // At a fractional scale a logical edge falls inside a device pixel: paint one logical
        // pixel more all round, so that every device pixel presented was painted whole. A
        // layered picture is painted whole instead: its pixels are multiplied after painting,
        // and a device pixel half painted again would be multiplied twice.
        if (fractional && m_Layered)
            paint = whole;
        else if (fractional)
            paint = platform::Intersect(
                {paint.left - 1, paint.top - 1, paint.right + 1, paint.bottom + 1}, whole);
        {
            platform::DrawContext dc(*m_Offscreen, scale);
            dc.PushClip(paint);
            // Layered pictures are cleared to 0, so pixels nothing paints carry no alpha.
            dc.Clear(paint, m_Layered ? 0 : 0xFF000000);
            if (m_Layered && !m_LayeredImage.GetDescription().empty())
                Renderer::DrawImageString(dc, *this, RootRect(size), paint, m_LayeredImage);
            if (m_Root)
                m_Root->Paint(dc, paint);
            // Overlays are painted after the tree, over a copy of the list, so a painter may
            // remove itself.
            for (OverlayPainter* painter : std::vector<OverlayPainter*>(m_OverlayPainters))
                painter->PaintOverlay(dc, paint);
            // The update outline is drawn only when not layered, so it never passes through the
            // alpha step.
            if (m_ShowUpdateRect && !m_Layered)
                Renderer::DrawRect(dc, paint, 1, 0xFFDC0000);
            dc.PopClip();
        }
        if (m_Layered && !paint.IsEmpty()) {
            // The logical area is widened to whole device pixels, with floor on the near edges and
            // ceil on the far ones, then clipped to the bitmap. Example at 1.5: {9, 9, 21, 21}
            // becomes {13, 13, 32, 32}.
            const Rect device{static_cast<int>(std::floor(paint.left * scale)),
                              static_cast<int>(std::floor(paint.top * scale)),
                              static_cast<int>(std::ceil(paint.right * scale)),
                              static_cast<int>(std::ceil(paint.bottom * scale))};
            ApplyLayeredAlpha(size, platform::Intersect(device, {0, 0, deviceWidth, deviceHeight}),
                              scale);
        }
    }
    m_Painting = false;
    // A layout requested while painting, by a control's paint or a notification, is left to
    // another paint.
    if (m_UpdateNeeded)
        Invalidate();
}

namespace {

// x * factor / 255, rounded.
std::uint32_t Multiply(std::uint32_t x, std::uint32_t factor)
{
    // Adding 127 before dividing rounds to the nearest value. Example: 200 × 128 = 25600, plus 127
    // is 25727, and dividing by 255 gives 100 (exactly 100.39). The largest sum, 255 × 255 + 127,
    // fits easily in 32 bits.
    return (x * factor + 127) / 255;
}

} // namespace

void PaintManager::ApplyLayeredAlpha(Size size, const Rect& device, double scale)
{
    const ImageInfo* image = nullptr;
    if (!m_LayeredImage.GetDescription().empty()) {
        // The mask is drawn once, from the layered image over RootRect. It is kept until it is
        // reset by a mode or inset change, a new bitmap size, or a full layout.
        if (!m_LayeredAlpha) {
            m_LayeredAlpha = platform::Bitmap::Create(m_Offscreen->Width(), m_Offscreen->Height());
            if (m_LayeredAlpha) {
                platform::DrawContext dc(*m_LayeredAlpha, scale);
                const Rect within = RootRect(size);
                Renderer::DrawImageString(dc, *this, within, within, m_LayeredImage);
            }
        }
        image = m_LayeredImage.GetImage().get();
    }
    // The mask is used only when the image has alpha. Otherwise only the global opacity applies,
    // and at 255 nothing is done.
    const bool shaped = m_LayeredAlpha && image != nullptr && image->hasAlpha;
    const std::uint32_t opacity = m_LayeredOpacity;
    if (!shaped && opacity == 255)
        return;
    // Both bitmaps are BGRA with colour premultiplied by alpha. A pixel that takes the image's
    // alpha keeps its straight colour: its channels are scaled by imageAlpha / alpha (by
    // imageAlpha / 255 for the usual opaque pixel; one painted nowhere becomes black).
    std::uint8_t* const pixels = m_Offscreen->Pixels();
    const std::uint8_t* const alphas = shaped ? m_LayeredAlpha->Pixels() : nullptr;
    // The mask is created at the offscreen bitmap's size, so both use one stride, and a points at
    // byte 3 of each mask pixel, its alpha.
    const std::size_t stride = static_cast<std::size_t>(m_Offscreen->Width()) * 4;
    for (int y = device.top; y < device.bottom; ++y) {
        std::uint8_t* p = pixels + y * stride + static_cast<std::size_t>(device.left) * 4;
        const std::uint8_t* a =
            alphas ? alphas + y * stride + static_cast<std::size_t>(device.left) * 4 + 3 : nullptr;
        for (int x = device.left; x < device.right; ++x, p += 4) {
            if (a != nullptr) {
                // Example: an opaque white pixel (255, 255, 255, 255) under mask alpha 128 becomes
                // 128 in each channel, since (255 × 128 + 127) / 255 = 128. The min keeps every
                // channel at or below the alpha, as premultiplied colour requires.
                const std::uint32_t target = *a;
                const std::uint32_t painted = p[3];
                for (int c = 0; c < 3; ++c)
                    p[c] = painted == 0 ? 0
                                        : static_cast<std::uint8_t>(std::min(
                                              target, (p[c] * target + painted / 2) / painted));
                p[3] = static_cast<std::uint8_t>(target);
                a += 4;
            }
            // Opacity scales all four channels alike, which keeps the colour premultiplied.
            // Example: opacity 128 turns 255 into 128.
            if (opacity != 255)
                for (int c = 0; c < 4; ++c)
                    p[c] = static_cast<std::uint8_t>(Multiply(p[c], opacity));
        }
    }
    // Called after the direct writes to the bitmap's memory.
    m_Offscreen->PixelsChanged();
}

void PaintManager::OnPaint()
{
    const Rect area = platform::BeginPaint(m_Window);
    // An empty update region ends painting here.
    if (area.IsEmpty())
        return;
    const Rect window = platform::GetWindowRect(m_Window);
    // The client size is taken from the window rect's width and height. The whole update area is
    // then rendered, and only that area is presented.
    m_ClientSize = {window.Width(), window.Height()};
    Render(m_ClientSize, area);
    if (m_Offscreen)
        platform::Present(m_Window, *m_Offscreen, area);
}

} // namespace uikit
