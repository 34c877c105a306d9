/*
 * Serves the toolkit's windows to screen readers through ATK. Switching on starts from
 * PrepareAccessibilityWait: StartWatching reads the environment or starts a DesktopWatch thread
 * that sets g_Wanted, and ServeAccessibility then calls Start once. Each ATK callback finds its
 * Node and asks the window's AccessibleProvider afresh through Describe, while writes from clients
 * become Requests that RunRequests carries out later. Changes the toolkit reports through
 * NotifyAccessible are compared with each Node's last description and told as ATK signals.
 * Removals, defunct objects and children relistings wait for ServeAccessibility, and
 * PrepareAccessibilityWait and FinishAccessibilityWait fold GLib's default main context, which
 * carries the bridge's connection, into the backend's own wait.
 */
#include "platform/Accessibility.h"

#include "platform/linux/AtkLibrary.h"
#include "platform/linux/MessageLoop.h"
#include "platform/linux/PollWaker.h"
#include "platform/linux/SystemdLibrary.h"
#include "platform/Utf8.h"

#include <glib-object.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// The toolkit's windows as ATK objects, which the ATK bridge puts on the accessibility bus.
// Each object stands for one key of a window's provider and is made when a client first reaches
// it; the bridge keeps one reference, clients' caches may hold more. When its key goes the
// object turns defunct and forgets the provider, so a late call from a client finds nothing to
// dereference. Everything runs on the UI thread: the bridge's connection is served from the
// message loop (ServeAccessibility), and what a client asks to be done waits there until its
// call has been answered.
namespace platform {
namespace {

using Key = AccessibleProvider::Key;
using linux_backend::Atk;
using linux_backend::AtkLibrary;

// ---- Switching on ----

// Set (any thread) once something asked for the service; the UI thread starts it.
std::atomic<bool> g_Wanted{false};
// The service runs: objects may exist and changes are reported. UI thread only.
bool g_Active = false;
// Starting it was tried (it is tried once). UI thread only.
bool g_StartTried = false;

// Asks the session bus whether the desktop wants applications accessible, and keeps listening
// until it does: a screen reader started later switches it on. Sleeps in between; its end wakes
// it.
class DesktopWatch {
public:
    // Members initialise in declaration order, m_Stop before m_Thread, so the eventfd exists
    // before Run can poll it.
    DesktopWatch()
        : m_Stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
        , m_Thread([this] { Run(); })
    {
    }
    ~DesktopWatch()
    {
        // Writing one makes the eventfd readable; Wait sees POLLIN on its second descriptor and
        // returns false, so Run leaves its loop, releases the bus and returns, and join can
        // finish. If Run already returned, the write changes nothing.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(m_Stop, &one, sizeof one);
        m_Thread.join();
        close(m_Stop);
    }
    DesktopWatch(const DesktopWatch&) = delete;
    DesktopWatch& operator=(const DesktopWatch&) = delete;

private:
    void Run();
    // Waits for the bus's input or the end; false at the end.
    bool Wait(const linux_backend::SystemdLibrary& sd, sd_bus* bus) const;

    const int m_Stop;
    std::thread m_Thread;
};

// Reads org.a11y.Status.IsEnabled through Properties.Get. The reply is a variant that is entered
// before its boolean is read. Any failed step counts as not enabled, and the error and reply are
// released on every path.
bool IsEnabledOnBus(const linux_backend::SystemdLibrary& sd, sd_bus* bus)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int enabled = 0;
    const bool read =
        sd.CallMethod(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                      "Get", &error, &reply, "ss", "org.a11y.Status", "IsEnabled") >= 0 &&
        sd.busMessageEnterContainer(reply, 'v', "b") >= 0 && sd.Read(reply, "b", &enabled) >= 0;
    sd.busErrorFree(&error);
    sd.busMessageUnref(reply);
    return read && enabled != 0;
}

bool DesktopWatch::Wait(const linux_backend::SystemdLibrary& sd, sd_bus* bus) const
{
    // The bus's own descriptor with the events it asks for, plus the stop eventfd. There is no
    // timeout, so the thread sleeps until one of them is ready.
    pollfd fds[2] = {{sd.busGetFd(bus), static_cast<short>(sd.busGetEvents(bus)), 0},
                     {m_Stop, POLLIN, 0}};
    // A signal interrupting poll retries it; any other error ends the watch as if it had been
    // stopped.
    while (poll(fds, 2, -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    // When both are ready, stopping wins and the bus input is left unprocessed.
    return (fds[1].revents & POLLIN) == 0;
}

void DesktopWatch::Run()
{
    // Without the systemd library or a user bus there is nothing to watch, and g_Wanted stays
    // false.
    const linux_backend::SystemdLibrary* sd = linux_backend::Systemd();
    sd_bus* bus = nullptr;
    if (sd == nullptr || sd->busOpenUser(&bus) < 0)
        return;
    sd->busSetMethodCallTimeout(bus, 2'000'000);
    // Listening first, so that a change between the question and the listening is not missed.
    sd_bus_slot* slot = nullptr;
    // No callback is given: the match only makes the bus deliver the signal, so busProcess reports
    // progress and the loop asks again.
    sd->busMatchSignal(bus, &slot, "org.a11y.Bus", "/org/a11y/bus",
                       "org.freedesktop.DBus.Properties", "PropertiesChanged", nullptr, nullptr);
    bool stop = false;
    while (!stop) {
        // Once the desktop says yes, the watch ends for good; nothing here ever sets g_Wanted back
        // to false.
        if (IsEnabledOnBus(*sd, bus)) {
            g_Wanted = true;
            // Lets a UI thread sleeping in its wait come round to ServeAccessibility, which reads
            // g_Wanted and starts the service.
            linux_backend::WakeMessageLoop();
            break;
        }
        // Any change of the bus's properties is a reason to ask again.
        for (bool changed = false; !changed && !stop;) {
            // Positive when a message was handled, zero when nothing was pending (time to sleep),
            // negative on failure, which stops the watch.
            const int processed = sd->busProcess(bus, nullptr);
            changed = processed > 0;
            stop = processed < 0 || (!changed && !Wait(*sd, bus));
        }
    }
    sd->busSlotUnref(slot);
    sd->busFlushCloseUnref(bus);
}

// Runs on the UI thread from PrepareAccessibilityWait; the static flag makes its decision once per
// process.
void StartWatching()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // A non-empty value decides alone and the desktop is never asked: any value but "0" wants the
    // service, and "0" refuses it.
    const char* wanted = std::getenv("TOVANEL_ACCESSIBILITY");
    if (wanted != nullptr && *wanted != '\0') {
        g_Wanted = std::string_view(wanted) != "0";
        return;
    }
    // As the desktop's own toolkits: NO_AT_BRIDGE keeps applications off the bus.
    if (const char* off = std::getenv("NO_AT_BRIDGE");
        off != nullptr && std::string_view(off) == "1")
        return;
    // The function-local static starts the watch thread when first reached, and its destructor
    // stops and joins it at program exit.
    static DesktopWatch watch;
}

// ---- Objects ----

struct Node;

// The instance: an AtkObject and the node it stands for.
struct Accessible {
    // The AtkObject comes first, so an Accessible* and the AtkObject* GLib passes around are the
    // same address; NodeOf and ToAtk depend on this layout.
    AtkObject parent;
    // Owned by the object: Finalize deletes it when GLib drops the last reference.
    Node* node;
};

// Bits that choose which interfaces an object's GType carries; TypeFor registers one type per
// combination in use.
enum Interfaces : unsigned { kIfAction = 1, kIfText = 2, kIfValue = 4, kIfWindow = 8 };

// Per-object state, UI thread only. For the application node (window 0) the children are visible
// windows kept in `windows`; for any other node they are provider keys kept in `children`.
struct Node {
    WindowHandle window = 0; // 0: the application
    Key key = nullptr;
    AtkObject* object = nullptr; // not owned: the object owns the node
    bool defunct = false;
    AccessibleDescription last;        // as last reported
    std::vector<Key> children;         // as last listed to a client
    std::vector<WindowHandle> windows; // the application's
    bool childrenListed = false;
    // What the bridge was last told of them (a client's listing doesn't tell it): changes are
    // reported against these.
    std::vector<Key> reportedChildren;
    std::vector<WindowHandle> reportedWindows;
    // Storage for the strings handed out (ATK returns them unowned).
    std::string name;
    std::string description;
    std::vector<std::string> actions;
    // Together with valuePending, paces value notifications for ThrottleValue and
    // ReportPendingValues.
    std::chrono::steady_clock::time_point lastValueEvent;
    bool valuePending = false;
};

Node* NodeOf(gpointer instance)
{
    return static_cast<Accessible*>(instance)->node;
}

AtkObject* ToAtk(gpointer instance)
{
    return static_cast<AtkObject*>(instance);
}

// A client's write, queued by PostFor and carried out by RunRequests. `first` holds the action
// index or the selection start, `second` the selection end, and `value` the new value.
struct Request {
    enum class Kind { Action, Focus, Value, Selection } kind;
    WindowHandle window;
    Key key;
    int first = 0;
    int second = 0;
    double value = 0;
};

// The service's singleton state. Providers are registered per window whether or not the service
// runs, and `objects` maps each (window, key) a client has reached to its AtkObject.
struct Service {
    std::map<WindowHandle, AccessibleProvider*> providers;
    // Forget moves this reference into `defunct`, and ReportGone drops it after telling the
    // client.
    std::map<std::pair<WindowHandle, Key>, AtkObject*> objects; // one reference each
    AtkObject* application = nullptr;
    std::pair<WindowHandle, Key> focus{0, nullptr};
    std::deque<Request> requests;
    // Children changed since the loop last came round: told once each, however many came or
    // went (a list being filled).
    std::set<std::pair<WindowHandle, Key>> changedChildren;
    // Keys gone, told from the loop rather than from inside the destructor that reported them:
    // a client's handler may call back into the objects, and the controls around the one going
    // may be half destroyed. Each holds a reference to the objects it names.
    struct GoneChild {
        AtkObject* parent;
        gint index;
        AtkObject* child; // null when the key had no object
    };
    std::vector<GoneChild> goneChildren;
    std::vector<AtkObject*> defunct; // the service's own references, dropped once told
    // GLib types can't be unregistered, so each one registered here lives as long as the process.
    std::map<unsigned, GType> types;
    gpointer parentClass = nullptr;
    // GLib source id of the pending ReportPendingValues timeout; 0 when none is armed.
    guint valueTimer = 0;
};

Service& TheService()
{
    static Service service;
    return service;
}

// Null for a defunct node, for the application node and for a window whose provider was withdrawn,
// so every reader below falls back to an empty answer.
AccessibleProvider* ProviderOf(const Node& node)
{
    if (node.defunct || node.window == 0)
        return nullptr;
    const Service& service = TheService();
    const auto it = service.providers.find(node.window);
    return it != service.providers.end() ? it->second : nullptr;
}

// The node described now; false (and nothing) once it is defunct.
bool Describe(Node& node, AccessibleDescription& description)
{
    AccessibleProvider* provider = ProviderOf(node);
    if (provider == nullptr)
        return false;
    provider->Describe(node.key, description);
    return true;
}

// Any role not listed falls through to ATK_ROLE_UNKNOWN.
AtkRole ToAtkRole(AccessibleRole role)
{
    switch (role) {
    case AccessibleRole::Frame:
        return ATK_ROLE_FRAME;
    case AccessibleRole::Dialog:
        return ATK_ROLE_DIALOG;
    case AccessibleRole::Window:
        return ATK_ROLE_WINDOW;
    case AccessibleRole::Panel:
        return ATK_ROLE_PANEL;
    case AccessibleRole::Filler:
        return ATK_ROLE_FILLER;
    case AccessibleRole::Label:
        return ATK_ROLE_LABEL;
    case AccessibleRole::Link:
        return ATK_ROLE_LINK;
    case AccessibleRole::PushButton:
        return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::RadioButton:
        return ATK_ROLE_RADIO_BUTTON;
    case AccessibleRole::CheckBox:
        return ATK_ROLE_CHECK_BOX;
    case AccessibleRole::ProgressBar:
        return ATK_ROLE_PROGRESS_BAR;
    case AccessibleRole::Slider:
        return ATK_ROLE_SLIDER;
    case AccessibleRole::ScrollBar:
        return ATK_ROLE_SCROLL_BAR;
    case AccessibleRole::Entry:
        return ATK_ROLE_ENTRY;
    case AccessibleRole::PasswordText:
        return ATK_ROLE_PASSWORD_TEXT;
    case AccessibleRole::Text:
        return ATK_ROLE_TEXT;
    case AccessibleRole::List:
        return ATK_ROLE_LIST;
    case AccessibleRole::ListItem:
        return ATK_ROLE_LIST_ITEM;
    case AccessibleRole::TreeTable:
        return ATK_ROLE_TREE_TABLE;
    case AccessibleRole::TreeItem:
        return ATK_ROLE_TREE_ITEM;
    case AccessibleRole::ComboBox:
        return ATK_ROLE_COMBO_BOX;
    case AccessibleRole::DateEditor:
        return ATK_ROLE_DATE_EDITOR;
    case AccessibleRole::PageTabList:
        return ATK_ROLE_PAGE_TAB_LIST;
    case AccessibleRole::PageTab:
        return ATK_ROLE_PAGE_TAB;
    case AccessibleRole::Image:
        return ATK_ROLE_IMAGE;
    case AccessibleRole::Animation:
        return ATK_ROLE_ANIMATION;
    case AccessibleRole::ToolTip:
        return ATK_ROLE_TOOL_TIP;
    }
    return ATK_ROLE_UNKNOWN;
}

// One flag can map to several ATK states: enabled sets both ENABLED and SENSITIVE. RefStateSet and
// ReportStates walk the same table, so changes are told for exactly the states a client can read.
constexpr std::pair<std::uint32_t, AtkStateType> kStates[] = {
    {kAccEnabled, ATK_STATE_ENABLED},        {kAccEnabled, ATK_STATE_SENSITIVE},
    {kAccVisible, ATK_STATE_VISIBLE},        {kAccShowing, ATK_STATE_SHOWING},
    {kAccFocusable, ATK_STATE_FOCUSABLE},    {kAccFocused, ATK_STATE_FOCUSED},
    {kAccCheckable, ATK_STATE_CHECKABLE},    {kAccChecked, ATK_STATE_CHECKED},
    {kAccSelectable, ATK_STATE_SELECTABLE},  {kAccSelected, ATK_STATE_SELECTED},
    {kAccEditable, ATK_STATE_EDITABLE},      {kAccReadOnly, ATK_STATE_READ_ONLY},
    {kAccSingleLine, ATK_STATE_SINGLE_LINE}, {kAccMultiLine, ATK_STATE_MULTI_LINE},
    {kAccExpandable, ATK_STATE_EXPANDABLE},  {kAccExpanded, ATK_STATE_EXPANDED},
    {kAccActive, ATK_STATE_ACTIVE},          {kAccModal, ATK_STATE_MODAL},
    {kAccPressed, ATK_STATE_PRESSED},
};

// Frame, dialog and window roles also get AtkWindow, whose activate and deactivate signals Report
// emits.
unsigned InterfacesOf(const AccessibleDescription& description)
{
    unsigned interfaces = 0;
    if (!description.actions.empty())
        interfaces |= kIfAction;
    if (description.hasText)
        interfaces |= kIfText;
    if (description.hasValue)
        interfaces |= kIfValue;
    if (description.role == AccessibleRole::Frame || description.role == AccessibleRole::Dialog ||
        description.role == AccessibleRole::Window)
        interfaces |= kIfWindow;
    return interfaces;
}

GType TypeFor(unsigned interfaces);
AtkObject* ObjectFor(WindowHandle window, Key key);

// The children of a node as a client sees them now; the application's are its windows.
void ListChildren(Node& node)
{
    // The first listing becomes the baseline that ReportChildren compares against, because nothing
    // listed before it was seen by a client. Later listings leave the baseline alone.
    const bool first = !node.childrenListed;
    node.childrenListed = true;
    if (node.window == 0) {
        node.windows.clear();
        for (const auto& [window, provider] : TheService().providers) {
            // A hidden window is not listed as a child of the application.
            if (IsWindowVisible(window))
                node.windows.push_back(window);
        }
    } else if (AccessibleProvider* provider = ProviderOf(node)) {
        provider->GetChildren(node.key, node.children);
    } else {
        node.children.clear();
    }
    if (first) {
        node.reportedChildren = node.children;
        node.reportedWindows = node.windows;
    }
}

int ChildCount(const Node& node)
{
    return static_cast<int>(node.window == 0 ? node.windows.size() : node.children.size());
}

AtkObject* ChildObject(const Node& node, int index)
{
    if (index < 0 || index >= ChildCount(node))
        return nullptr;
    const auto at = static_cast<std::size_t>(index);
    if (node.window == 0) {
        // A window whose provider went after the listing yields null rather than an object for a
        // stale key.
        const WindowHandle window = node.windows[at];
        const auto it = TheService().providers.find(window);
        return it != TheService().providers.end() ? ObjectFor(window, it->second->GetRootKey())
                                                  : nullptr;
    }
    return ObjectFor(node.window, node.children[at]);
}

// ---- AtkObject ----

const gchar* GetName(AtkObject* object)
{
    Node* node = NodeOf(object);
    // The application node's name is set once in Start; it has no provider to describe it.
    if (node->window == 0)
        return node->name.c_str();
    // The text handed out last stays valid until it changes.
    AccessibleDescription description;
    if (Describe(*node, description)) {
        if (std::string name = EncodeUtf8(description.name); name != node->name)
            node->name = std::move(name);
    }
    return node->name.c_str();
}

const gchar* GetDescription(AtkObject* object)
{
    Node* node = NodeOf(object);
    AccessibleDescription description;
    if (Describe(*node, description)) {
        if (std::string text = EncodeUtf8(description.description); text != node->description)
            node->description = std::move(text);
    }
    return node->description.c_str();
}

// A node whose provider has gone still answers with the application, so a client walking up from a
// defunct object reaches the root. The application itself has no parent.
AtkObject* GetParent(AtkObject* object)
{
    Node* node = NodeOf(object);
    AccessibleProvider* provider = ProviderOf(*node);
    if (provider == nullptr)
        return node->window == 0 ? nullptr : TheService().application;
    const Key parent = provider->GetParent(node->key);
    // A null parent key marks the provider's root, which hangs directly under the application.
    return parent == nullptr ? TheService().application : ObjectFor(node->window, parent);
}

gint GetChildCount(AtkObject* object)
{
    Node* node = NodeOf(object);
    // Each count lists the children afresh, so RefChild's indexes refer to the list the client
    // just counted.
    ListChildren(*node);
    return ChildCount(*node);
}

AtkObject* RefChild(AtkObject* object, gint index)
{
    Node* node = NodeOf(object);
    // Reuses the listing behind the last count and lists only if there was none, so index n means
    // what the client counted.
    if (!node->childrenListed)
        ListChildren(*node);
    AtkObject* child = ChildObject(*node, index);
    // The caller receives a new reference; the service keeps its own.
    return child != nullptr ? ToAtk(g_object_ref(child)) : nullptr;
}

gint GetIndexInParent(AtkObject* object)
{
    Node* node = NodeOf(object);
    AtkObject* parent = GetParent(object);
    if (parent == nullptr)
        return -1;
    Node* up = NodeOf(parent);
    // The parent's children are listed afresh to find this node's position. The answer is -1 when
    // the node is not among them, for example when it is the application or has just gone.
    ListChildren(*up);
    if (node->window == 0)
        return -1;
    if (up->window == 0) {
        const auto it = std::find(up->windows.begin(), up->windows.end(), node->window);
        return it != up->windows.end() ? static_cast<gint>(it - up->windows.begin()) : -1;
    }
    const auto it = std::find(up->children.begin(), up->children.end(), node->key);
    return it != up->children.end() ? static_cast<gint>(it - up->children.begin()) : -1;
}

AtkRole GetRole(AtkObject* object)
{
    Node* node = NodeOf(object);
    if (node->window == 0)
        return ATK_ROLE_APPLICATION;
    AccessibleDescription description;
    if (!Describe(*node, description))
        return node->last.role == AccessibleRole::Filler ? ATK_ROLE_FILLER
                                                         : ToAtkRole(node->last.role);
    return ToAtkRole(description.role);
}

AtkStateSet* RefStateSet(AtkObject* object)
{
    const AtkLibrary& atk = *Atk();
    // The caller owns the returned set; the application node gets an empty one.
    AtkStateSet* set = atk.stateSetNew();
    Node* node = NodeOf(object);
    if (node->window == 0)
        return set;
    AccessibleDescription description;
    if (!Describe(*node, description)) {
        atk.stateSetAddState(set, ATK_STATE_DEFUNCT);
        return set;
    }
    for (const auto& [flag, state] : kStates) {
        if ((description.states & flag) != 0)
            atk.stateSetAddState(set, state);
    }
    return set;
}

void Finalize(GObject* object)
{
    // The node dies with its object; the parent class's finalize must still run to free the
    // GObject itself.
    delete NodeOf(object);
    G_OBJECT_CLASS(TheService().parentClass)->finalize(object);
}

void ClassInit(gpointer klass, gpointer /*data*/)
{
    // Runs only for the base type. Subtypes from TypeFor have no class_init of their own and
    // inherit these slots from the copied parent class.
    TheService().parentClass = g_type_class_peek_parent(klass);
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    auto* atkClass = static_cast<AtkObjectClass*>(klass);
    atkClass->get_name = GetName;
    atkClass->get_description = GetDescription;
    atkClass->get_parent = GetParent;
    atkClass->get_n_children = GetChildCount;
    atkClass->ref_child = RefChild;
    atkClass->get_index_in_parent = GetIndexInParent;
    atkClass->get_role = GetRole;
    atkClass->ref_state_set = RefStateSet;
}

// ---- Requests: answered at once, done from the message loop ----

void Post(Request request)
{
    // Nothing is done inside the client's call: the request waits in the queue, and the wakeup
    // brings the loop round to RunRequests.
    TheService().requests.push_back(request);
    linux_backend::WakeMessageLoop();
}

bool PostFor(gpointer instance, Request::Kind kind, int first = 0, int second = 0, double value = 0)
{
    Node* node = NodeOf(instance);
    // A defunct node, or one whose window has no provider, refuses at once, so the client sees
    // FALSE.
    if (ProviderOf(*node) == nullptr)
        return false;
    Post({kind, node->window, node->key, first, second, value});
    return true;
}

// ---- AtkComponent ----

// The node's rectangle in the coordinates asked for, in the desktop's pixels.
Rect Extents(Node& node, AtkCoordType coordinates)
{
    // Bounds are in logical pixels relative to the window. They are shifted by the chosen origin
    // and then multiplied by the window's scale. Example: bounds.left 10, ATK_XY_SCREEN, window
    // rect left 100 and scale 1.5 give lround(110 * 1.5) = 165.
    AccessibleDescription description;
    if (!Describe(node, description))
        return {};
    const double scale = GetWindowScale(node.window);
    Rect rect = description.bounds;
    Point origin{0, 0};
    if (coordinates == ATK_XY_SCREEN) {
        const Rect window = GetWindowRect(node.window);
        origin = {window.left, window.top};
    } else if (coordinates == ATK_XY_PARENT) {
        // Describe just succeeded, so the provider is present. Shifting by the negated parent
        // corner makes the result relative to the parent.
        AccessibleProvider* provider = ProviderOf(node);
        const Key parent = provider->GetParent(node.key);
        if (parent != nullptr) {
            AccessibleDescription up;
            provider->Describe(parent, up);
            origin = {-up.bounds.left, -up.bounds.top};
        }
    }
    const auto device = [scale](int value) {
        return static_cast<int>(std::lround(value * scale));
    };
    return {device(origin.x + rect.left), device(origin.y + rect.top),
            device(origin.x + rect.right), device(origin.y + rect.bottom)};
}

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                AtkCoordType coordinates)
{
    const Rect rect = Extents(*NodeOf(component), coordinates);
    if (x != nullptr)
        *x = rect.left;
    if (y != nullptr)
        *y = rect.top;
    if (width != nullptr)
        *width = rect.Width();
    if (height != nullptr)
        *height = rect.Height();
}

// The point is converted back to the provider's logical coordinates: its offset from this node's
// extents in the same coordinate type, divided by the scale and added to the node's bounds.
// Example: bounds.left 10, extents left 15, scale 1.5 and x 30 give 10 + 15 / 1.5 = 20.
AtkObject* RefAccessibleAtPoint(AtkComponent* component, gint x, gint y, AtkCoordType coordinates)
{
    Node* node = NodeOf(component);
    AccessibleProvider* provider = ProviderOf(*node);
    if (provider == nullptr)
        return nullptr;
    const Rect window = Extents(*node, coordinates);
    AccessibleDescription self;
    provider->Describe(node->key, self);
    const double scale = GetWindowScale(node->window);
    const Point client{self.bounds.left + static_cast<int>((x - window.left) / scale),
                       self.bounds.top + static_cast<int>((y - window.top) / scale)};
    // The child of this node on the way down to the deepest object there.
    Key key = provider->GetAt(client);
    // Walks up from the deepest key until its parent is this node. A hit on the node itself, or
    // outside its subtree, climbs to null and answers nothing.
    while (key != nullptr) {
        const Key parent = provider->GetParent(key);
        if (parent == node->key)
            return ToAtk(g_object_ref(ObjectFor(node->window, key)));
        key = parent;
    }
    return nullptr;
}

gboolean GrabFocus(AtkComponent* component)
{
    return PostFor(component, Request::Kind::Focus) ? TRUE : FALSE;
}

AtkLayer GetLayer(AtkComponent* component)
{
    // Read from the stored description. The object's interfaces can't change without Report
    // replacing the object.
    return (InterfacesOf(NodeOf(component)->last) & kIfWindow) != 0 ? ATK_LAYER_WINDOW
                                                                    : ATK_LAYER_WIDGET;
}

void ComponentInit(gpointer iface, gpointer /*data*/)
{
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = GetExtents;
    component->ref_accessible_at_point = RefAccessibleAtPoint;
    component->grab_focus = GrabFocus;
    component->get_layer = GetLayer;
}

// ---- AtkAction ----

gint GetActionCount(AtkAction* action)
{
    // Also refreshes the stored names, so GetActionName and DoAction check the index against the
    // current list.
    Node* node = NodeOf(action);
    AccessibleDescription description;
    if (!Describe(*node, description))
        return 0;
    // The names handed out stay valid until the list changes.
    std::vector<std::string> actions;
    for (const std::wstring& name : description.actions)
        actions.push_back(EncodeUtf8(name));
    if (actions != node->actions)
        node->actions = std::move(actions);
    return static_cast<gint>(node->actions.size());
}

const gchar* GetActionName(AtkAction* action, gint index)
{
    Node* node = NodeOf(action);
    if (GetActionCount(action) <= index || index < 0)
        return nullptr;
    return node->actions[static_cast<std::size_t>(index)].c_str();
}

gboolean DoAction(AtkAction* action, gint index)
{
    if (index < 0 || index >= GetActionCount(action))
        return FALSE;
    return PostFor(action, Request::Kind::Action, index) ? TRUE : FALSE;
}

void ActionInit(gpointer iface, gpointer /*data*/)
{
    auto* action = static_cast<AtkActionIface*>(iface);
    action->get_n_actions = GetActionCount;
    action->get_name = GetActionName;
    // Action names are not translated separately: the localized name is the same string.
    action->get_localized_name = GetActionName;
    action->do_action = DoAction;
}

// ---- AtkText ----

std::wstring TextOf(gpointer instance, AccessibleDescription* full = nullptr)
{
    AccessibleDescription description;
    if (!Describe(*NodeOf(instance), description) || !description.hasText)
        return {};
    std::wstring text = std::move(description.text.text);
    if (full != nullptr)
        *full = std::move(description);
    return text;
}

// Offsets count code points; our strings hold one per character.
gchar* Slice(const std::wstring& text, gint start, gint end)
{
    // An end outside 0..length means the end of the text, and start is clamped into 0..end.
    // Example: length 5, start 7, end -1 give end 5 and start 5, an empty string.
    const gint length = static_cast<gint>(text.size());
    if (end < 0 || end > length)
        end = length;
    start = std::clamp(start, 0, end);
    // The returned string is a g_strdup copy that the caller frees.
    return g_strdup(
        EncodeUtf8(std::wstring_view(text).substr(static_cast<std::size_t>(start),
                                                  static_cast<std::size_t>(end - start)))
            .c_str());
}

gchar* GetText(AtkText* text, gint start, gint end)
{
    return Slice(TextOf(text), start, end);
}

gint GetCharacterCount(AtkText* text)
{
    return static_cast<gint>(TextOf(text).size());
}

gunichar GetCharacterAtOffset(AtkText* text, gint offset)
{
    const std::wstring value = TextOf(text);
    // Offsets outside the text answer 0.
    return offset >= 0 && offset < static_cast<gint>(value.size())
               ? static_cast<gunichar>(value[static_cast<std::size_t>(offset)])
               : 0;
}

// The unit of text around `offset`: a character, a word (with the blanks after it), or a line.
gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity,
                         gint* startOffset, gint* endOffset)
{
    const std::wstring value = TextOf(text);
    const auto length = static_cast<gint>(value.size());
    // Clamped so the scans below never read past the text; `at` is only called with indexes below
    // length.
    offset = std::clamp(offset, 0, length);
    gint start = offset;
    gint end = offset;
    const auto at = [&value](gint i) {
        return value[static_cast<std::size_t>(i)];
    };
    switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR:
        end = std::min(offset + 1, length);
        break;
    case ATK_TEXT_GRANULARITY_WORD: {
        const auto blank = [&](gint i) {
            return at(i) == L' ' || at(i) == L'\n' || at(i) == L'\t';
        };
        // Example: in "ab  cd" at offset 1, start goes back to 0 and end moves over "b" and both
        // blanks to 4, giving "ab  ".
        while (start > 0 && !blank(start - 1))
            --start;
        while (end < length && !blank(end))
            ++end;
        while (end < length && blank(end))
            ++end;
        break;
    }
    default: // lines; sentences and paragraphs are read as lines here
        // The line includes its newline when it has one. Example: in "ab\ncd" offset 1 gives 0..3,
        // that is "ab\n".
        while (start > 0 && at(start - 1) != L'\n')
            --start;
        while (end < length && at(end) != L'\n')
            ++end;
        if (end < length)
            ++end;
        break;
    }
    if (startOffset != nullptr)
        *startOffset = start;
    if (endOffset != nullptr)
        *endOffset = end;
    return Slice(value, start, end);
}

gchar* GetTextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* startOffset,
                       gint* endOffset)
{
    // Sentence, paragraph and line boundaries all read as lines, and word starts and word ends are
    // not told apart.
    AtkTextGranularity granularity = ATK_TEXT_GRANULARITY_LINE;
    if (boundary == ATK_TEXT_BOUNDARY_CHAR)
        granularity = ATK_TEXT_GRANULARITY_CHAR;
    else if (boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_WORD_END)
        granularity = ATK_TEXT_GRANULARITY_WORD;
    return GetStringAtOffset(text, offset, granularity, startOffset, endOffset);
}

gint GetCaretOffset(AtkText* text)
{
    AccessibleDescription description;
    TextOf(text, &description);
    // -1 when there is no text, for example on a defunct node.
    return description.hasText ? description.text.caret : -1;
}

gint GetSelectionCount(AtkText* text)
{
    AccessibleDescription description;
    TextOf(text, &description);
    // At most one selection: a non-empty range between selectionStart and selectionEnd, in either
    // order.
    return description.hasText && description.text.selectionStart != description.text.selectionEnd
               ? 1
               : 0;
}

gchar* GetSelection(AtkText* text, gint index, gint* startOffset, gint* endOffset)
{
    AccessibleDescription description;
    const std::wstring value = TextOf(text, &description);
    // Normalised so that a backward selection, with its start after its end, still gives start <=
    // end.
    const gint start = std::min(description.text.selectionStart, description.text.selectionEnd);
    const gint end = std::max(description.text.selectionStart, description.text.selectionEnd);
    if (index != 0 || start == end) {
        *startOffset = *endOffset = 0;
        return nullptr;
    }
    *startOffset = start;
    *endOffset = end;
    return Slice(value, start, end);
}

gboolean SetSelection(AtkText* text, gint index, gint start, gint end)
{
    // Only index 0 exists. The range is passed on unchecked.
    return index == 0 && PostFor(text, Request::Kind::Selection, start, end) ? TRUE : FALSE;
}

gboolean AddSelection(AtkText* text, gint start, gint end)
{
    return SetSelection(text, 0, start, end);
}

gboolean RemoveSelection(AtkText* text, gint index)
{
    // Removing the selection collapses it to the caret, read now; the request carries that offset
    // as both ends.
    const gint caret = GetCaretOffset(text);
    return index == 0 && PostFor(text, Request::Kind::Selection, caret, caret) ? TRUE : FALSE;
}

gboolean SetCaretOffset(AtkText* text, gint offset)
{
    // Moving the caret is a selection request with both ends at the offset.
    return PostFor(text, Request::Kind::Selection, offset, offset) ? TRUE : FALSE;
}

// Characters are not placed one by one here: each answers with the whole text's rectangle.
void GetCharacterExtents(AtkText* text, gint /*offset*/, gint* x, gint* y, gint* width,
                         gint* height, AtkCoordType coordinates)
{
    // The same instance also implements AtkComponent. The cast only retypes the pointer, since
    // GetExtents reaches the node through NodeOf.
    GetExtents(reinterpret_cast<AtkComponent*>(text), x, y, width, height, coordinates);
}

void TextInit(gpointer iface, gpointer /*data*/)
{
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = GetText;
    text->get_character_count = GetCharacterCount;
    text->get_character_at_offset = GetCharacterAtOffset;
    text->get_string_at_offset = GetStringAtOffset;
    text->get_text_at_offset = GetTextAtOffset;
    text->get_caret_offset = GetCaretOffset;
    text->get_n_selections = GetSelectionCount;
    text->get_selection = GetSelection;
    text->set_selection = SetSelection;
    text->add_selection = AddSelection;
    text->remove_selection = RemoveSelection;
    text->set_caret_offset = SetCaretOffset;
    text->get_character_extents = GetCharacterExtents;
}

// ---- AtkValue ----

AccessibleValue ValueOf(gpointer instance)
{
    AccessibleDescription description;
    if (!Describe(*NodeOf(instance), description) || !description.hasValue)
        return {};
    return description.value;
}

void SetDouble(GValue* value, double number)
{
    // g_value_init needs a zeroed GValue, so the caller's value is cleared first.
    std::memset(value, 0, sizeof *value);
    g_value_init(value, G_TYPE_DOUBLE);
    g_value_set_double(value, number);
}

void GetCurrentValue(AtkValue* value, GValue* out)
{
    SetDouble(out, ValueOf(value).current);
}
void GetMaximumValue(AtkValue* value, GValue* out)
{
    SetDouble(out, ValueOf(value).maximum);
}
void GetMinimumValue(AtkValue* value, GValue* out)
{
    SetDouble(out, ValueOf(value).minimum);
}
void GetMinimumIncrement(AtkValue* value, GValue* out)
{
    SetDouble(out, ValueOf(value).step);
}

void GetValueAndText(AtkValue* value, gdouble* current, gchar** text)
{
    if (current != nullptr)
        *current = ValueOf(value).current;
    // No text form of the value is offered.
    if (text != nullptr)
        *text = nullptr;
}

AtkRange* GetRange(AtkValue* value)
{
    const AccessibleValue range = ValueOf(value);
    // The caller owns the returned range; it carries no description.
    return Atk()->rangeNew(range.minimum, range.maximum, nullptr);
}

gdouble GetIncrement(AtkValue* value)
{
    return ValueOf(value).step;
}

void SetValue(AtkValue* value, gdouble number)
{
    // set_value returns nothing, so the client never learns of a refused post.
    PostFor(value, Request::Kind::Value, 0, 0, number);
}

gboolean SetCurrentValue(AtkValue* value, const GValue* number)
{
    // Only double GValues are accepted.
    if (!G_VALUE_HOLDS_DOUBLE(number))
        return FALSE;
    return PostFor(value, Request::Kind::Value, 0, 0, g_value_get_double(number)) ? TRUE : FALSE;
}

void ValueInit(gpointer iface, gpointer /*data*/)
{
    auto* value = static_cast<AtkValueIface*>(iface);
    value->get_current_value = GetCurrentValue;
    value->get_maximum_value = GetMaximumValue;
    value->get_minimum_value = GetMinimumValue;
    value->get_minimum_increment = GetMinimumIncrement;
    value->set_current_value = SetCurrentValue;
    value->get_value_and_text = GetValueAndText;
    value->get_range = GetRange;
    value->get_increment = GetIncrement;
    value->set_value = SetValue;
}

// Windows have no functions of their own, only the activation signals.
void WindowInit(gpointer /*iface*/, gpointer /*data*/) {}

// ---- Types and objects ----

// The class of objects with `interfaces` (kIf* bits) besides AtkComponent, registered once.
GType TypeFor(unsigned interfaces)
{
    // Interface set 0 is the base type: an AtkObject subclass sized for Accessible, with
    // ClassInit's overrides and AtkComponent. Every other set derives from it with the same sizes
    // and adds only its interfaces, so NodeOf works on all of them. Example: set 3 registers the
    // base first if needed, then a subtype adding AtkAction and AtkText.
    Service& service = TheService();
    if (const auto it = service.types.find(interfaces); it != service.types.end())
        return it->second;
    const AtkLibrary& atk = *Atk();
    GType type = 0;
    const std::string name = "TovanelAccessible" + std::to_string(interfaces);
    if (interfaces == 0) {
        GTypeQuery parent{};
        // The parent's class size is queried so the new class struct has room for everything it
        // inherits.
        g_type_query(atk.objectGetType(), &parent);
        const GTypeInfo info{
            static_cast<guint16>(parent.class_size),  nullptr, nullptr, ClassInit, nullptr, nullptr,
            static_cast<guint16>(sizeof(Accessible)), 0,       nullptr, nullptr};
        type = g_type_register_static(atk.objectGetType(), name.c_str(), &info, GTypeFlags{});
        const GInterfaceInfo component{ComponentInit, nullptr, nullptr};
        g_type_add_interface_static(type, atk.componentGetType(), &component);
    } else {
        const GType base = TypeFor(0);
        GTypeQuery parent{};
        g_type_query(base, &parent);
        const GTypeInfo info{
            static_cast<guint16>(parent.class_size),    nullptr, nullptr, nullptr, nullptr, nullptr,
            static_cast<guint16>(parent.instance_size), 0,       nullptr, nullptr};
        type = g_type_register_static(base, name.c_str(), &info, GTypeFlags{});
        const struct {
            unsigned bit;
            GType (*get)();
            GInterfaceInitFunc init;
        } parts[] = {{kIfAction, atk.actionGetType, ActionInit},
                     {kIfText, atk.textGetType, TextInit},
                     {kIfValue, atk.valueGetType, ValueInit},
                     {kIfWindow, atk.windowGetType, WindowInit}};
        for (const auto& part : parts) {
            if ((interfaces & part.bit) == 0)
                continue;
            const GInterfaceInfo info{part.init, nullptr, nullptr};
            g_type_add_interface_static(type, part.get(), &info);
        }
    }
    service.types.emplace(interfaces, type);
    return type;
}

AtkObject* NewObject(unsigned interfaces, std::unique_ptr<Node> node)
{
    // The one reference g_object_new returns becomes the one kept in Service::objects or
    // Service::application.
    auto* object = static_cast<Accessible*>(g_object_new(TypeFor(interfaces), nullptr));
    node->object = &object->parent;
    object->node = node.release();
    return &object->parent;
}

// The object of a key, made when first asked for. Owned by the service.
AtkObject* ObjectFor(WindowHandle window, Key key)
{
    Service& service = TheService();
    // An existing object is returned without a new reference; callers that hand it to a client add
    // one.
    if (const auto it = service.objects.find({window, key}); it != service.objects.end())
        return it->second;
    const auto provider = service.providers.find(window);
    if (provider == service.providers.end())
        return nullptr;
    auto node = std::make_unique<Node>();
    node->window = window;
    node->key = key;
    // The first description fixes the object's type for life; Report replaces the object when its
    // interfaces change.
    provider->second->Describe(key, node->last);
    const unsigned interfaces = InterfacesOf(node->last);
    AtkObject* object = NewObject(interfaces, std::move(node));
    service.objects.emplace(std::pair{window, key}, object);
    return object;
}

AtkObject* GetRoot()
{
    return TheService().application;
}

const gchar* GetToolkitName()
{
    return "Tovanel";
}

const gchar* GetToolkitVersion()
{
    return "1.0";
}

// ---- Reporting changes ----

void NotifyState(AtkObject* object, AtkStateType state, bool on)
{
    Atk()->objectNotifyStateChange(object, state, on ? TRUE : FALSE);
}

// XOR picks the flags that changed, and each is told with its new value. Example: before enabled,
// now enabled and focused: only FOCUSED is told, as on.
void ReportStates(Node& node, std::uint32_t before, std::uint32_t now)
{
    for (const auto& [flag, state] : kStates) {
        if (((before ^ now) & flag) != 0)
            NotifyState(node.object, state, (now & flag) != 0);
    }
}

// The change from `before` to `after` as one removal and one insertion around what they share.
void ReportText(Node& node, const AccessibleText& before, const AccessibleText& after)
{
    // Finds the common prefix `head` and suffix `tail`, never letting the tail overlap the prefix.
    // Example: "cat" to "cart" gives head 2 and tail 1, so nothing is removed and "r" is inserted
    // at 2.
    const std::wstring& a = before.text;
    const std::wstring& b = after.text;
    if (a != b) {
        std::size_t head = 0;
        while (head < a.size() && head < b.size() && a[head] == b[head])
            ++head;
        std::size_t tail = 0;
        while (tail < a.size() - head && tail < b.size() - head &&
               a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
            ++tail;
        const auto removed = a.size() - head - tail;
        const auto inserted = b.size() - head - tail;
        if (removed > 0)
            g_signal_emit_by_name(node.object, "text-remove::system", static_cast<gint>(head),
                                  static_cast<gint>(removed),
                                  EncodeUtf8(a.substr(head, removed)).c_str());
        if (inserted > 0)
            g_signal_emit_by_name(node.object, "text-insert::system", static_cast<gint>(head),
                                  static_cast<gint>(inserted),
                                  EncodeUtf8(b.substr(head, inserted)).c_str());
    }
    // A caret of -1 means none, and is not told.
    if (before.caret != after.caret && after.caret >= 0)
        g_signal_emit_by_name(node.object, "text-caret-moved", static_cast<gint>(after.caret));
    if (before.selectionStart != after.selectionStart || before.selectionEnd != after.selectionEnd)
        g_signal_emit_by_name(node.object, "text-selection-changed");
}

void ReportChildren(Node& node)
{
    if (!node.childrenListed)
        return; // nobody has seen them: nothing to correct
    // Relisting refreshes the current list without moving the baseline, because childrenListed is
    // already set; `tell` then compares the two.
    ListChildren(node);
    const auto report = [&](const char* signal, std::size_t index, AtkObject* child) {
        g_signal_emit_by_name(node.object, signal, static_cast<gint>(index), child);
    };
    // Removals from the back, so that each index is right when it is told; then additions from
    // the front.
    const auto tell = [&](auto& reported, const auto& now, auto objectOf) {
        // Example: reported [A, B, C] and now [B, D]: C is removed at 2 and then A at 0, after
        // which D is added at 1.
        const auto before = reported;
        reported = now;
        for (std::size_t i = before.size(); i-- > 0;) {
            if (std::find(now.begin(), now.end(), before[i]) == now.end())
                report("children-changed::remove", i, objectOf(before[i], false));
        }
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (std::find(before.begin(), before.end(), now[i]) == before.end())
                report("children-changed::add", i, objectOf(now[i], true));
        }
    };
    Service& service = TheService();
    if (node.window == 0) {
        // Removed windows are told with no object, and added ones with their root key's object.
        tell(node.reportedWindows, node.windows, [&](WindowHandle window, bool adding) {
            const auto it = service.providers.find(window);
            return adding && it != service.providers.end()
                       ? ObjectFor(window, it->second->GetRootKey())
                       : nullptr;
        });
        return;
    }
    tell(node.reportedChildren, node.children, [&](Key key, bool adding) -> AtkObject* {
        if (adding)
            return ObjectFor(node.window, key);
        // A removed key is told with its object if it still has one, and with null if it was
        // already forgotten.
        const auto it = service.objects.find({node.window, key});
        return it != service.objects.end() ? it->second : nullptr;
    });
}

// Progress bars move often: their value is reported a few times a second at most, the last
// one always.
constexpr auto kValueInterval = std::chrono::milliseconds(250);

void ReportValue(Node& node)
{
    node.lastValueEvent = std::chrono::steady_clock::now();
    node.valuePending = false;
    g_object_notify(G_OBJECT(node.object), "accessible-value");
}

// Reports every pending value whose interval has passed and arms one new timer for the soonest
// remaining one. The timer is set one millisecond late, so truncation to milliseconds can't fire
// it early. Example: a last event 100 ms ago gives 150 + 1 = 151 ms.
gboolean ReportPendingValues(gpointer /*data*/)
{
    Service& service = TheService();
    // Cleared first: this source ends when the function returns, and a new one is added below if
    // needed.
    service.valueTimer = 0;
    const auto now = std::chrono::steady_clock::now();
    auto next = std::chrono::steady_clock::duration::max();
    // Only live objects are scanned; a node forgotten while pending is never reported.
    for (const auto& [key, object] : service.objects) {
        Node& node = *NodeOf(object);
        if (!node.valuePending)
            continue;
        const auto due = node.lastValueEvent + kValueInterval;
        if (due <= now)
            ReportValue(node);
        else
            next = std::min(next, due - now);
    }
    if (next != std::chrono::steady_clock::duration::max()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next).count() + 1;
        service.valueTimer = g_timeout_add(static_cast<guint>(ms), ReportPendingValues, nullptr);
    }
    return G_SOURCE_REMOVE;
}

// Reports at once when the last notification is at least kValueInterval old. Otherwise the node is
// marked pending and left to the shared timer, so a burst ends with one notification of the final
// value.
void ThrottleValue(Node& node)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - node.lastValueEvent >= kValueInterval) {
        ReportValue(node);
        return;
    }
    node.valuePending = true;
    Service& service = TheService();
    // One timer serves every node; when it fires it scans all pending nodes.
    if (service.valueTimer == 0) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                              node.lastValueEvent + kValueInterval - now)
                              .count() +
                          1;
        service.valueTimer = g_timeout_add(static_cast<guint>(wait), ReportPendingValues, nullptr);
    }
}

// The key goes: its object turns defunct and is dropped by the service.
void Forget(WindowHandle window, Key key)
{
    Service& service = TheService();
    // Queued requests for the key are dropped, so RunRequests never calls the provider with it.
    std::erase_if(service.requests,
                  [&](const Request& r) { return r.window == window && r.key == key; });
    const auto it = service.objects.find({window, key});
    if (it == service.objects.end())
        return;
    // The service's reference is moved to `defunct` instead of dropped, so the object outlives
    // this call until ReportGone marks it DEFUNCT and releases it.
    AtkObject* object = it->second;
    service.objects.erase(it);
    // A pending children report for it would be told against a defunct node, so it is dropped.
    service.changedChildren.erase({window, key});
    Node& node = *NodeOf(object);
    node.defunct = true;
    // Its children may go later, unreported to it: it lists none from now on.
    node.children.clear();
    node.reportedChildren.clear();
    node.childrenListed = false;
    if (service.focus == std::pair{window, key})
        service.focus = {0, nullptr};
    service.defunct.push_back(object);
}

void ForgetWindow(WindowHandle window)
{
    Service& service = TheService();
    // Keys are collected first because Forget erases from the map being walked.
    std::vector<Key> keys;
    for (const auto& [id, object] : service.objects) {
        if (id.first == window)
            keys.push_back(id.second);
    }
    for (Key key : keys)
        Forget(window, key);
    // Whatever is still queued for the window goes too, whichever key it names.
    std::erase_if(service.requests, [window](const Request& r) { return r.window == window; });
}

// Apart from Gone, each change is measured against node.last, which is replaced at the end, so
// each report tells only what changed since the previous one.
void Report(WindowHandle window, Key key, AccessibleChange change)
{
    Service& service = TheService();
    if (change == AccessibleChange::Gone) {
        // Listed children are keys a client may ask for by index: a key that goes leaves
        // those lists at once, so that nothing asks its provider about it, nor mistakes a new
        // key at the same address for it.
        const auto gone = service.objects.find({window, key});
        // The gone key's object, if any, is referenced for each notice so that it survives Forget
        // until ReportGone tells the parent.
        AtkObject* goneObject = gone != service.objects.end() ? gone->second : nullptr;
        // Each node of the window that had the key in its reported list gets a deferred removal at
        // the index its client knew.
        for (const auto& [id, object] : service.objects) {
            if (id.first != window)
                continue;
            Node& node = *NodeOf(object);
            std::erase(node.children, key);
            const auto at =
                std::find(node.reportedChildren.begin(), node.reportedChildren.end(), key);
            if (at == node.reportedChildren.end())
                continue;
            const auto index = static_cast<gint>(at - node.reportedChildren.begin());
            node.reportedChildren.erase(at);
            service.goneChildren.push_back(
                {ToAtk(g_object_ref(object)), index,
                 goneObject != nullptr ? ToAtk(g_object_ref(goneObject)) : nullptr});
        }
        Forget(window, key);
        return;
    }
    // A change on a window's root key may change which windows are visible, so the application's
    // list of windows is checked again first.
    const bool root =
        service.providers.count(window) != 0 && key == service.providers[window]->GetRootKey();
    if (root && service.application != nullptr)
        ReportChildren(*NodeOf(service.application));
    // Focus and activation are told even to a client that has not met the object yet.
    AtkObject* object = nullptr;
    if (change == AccessibleChange::Focus || change == AccessibleChange::Activated ||
        change == AccessibleChange::Deactivated) {
        object = ObjectFor(window, key);
    } else if (const auto it = service.objects.find({window, key}); it != service.objects.end()) {
        object = it->second;
    }
    if (object == nullptr)
        return;
    Node& node = *NodeOf(object);
    AccessibleDescription now;
    if (!Describe(node, now))
        return;
    if (InterfacesOf(now) != InterfacesOf(node.last)) {
        // A class of object can't change: this one goes, and its parent lists a new one in its
        // place (a text that became one link, and so can be clicked).
        if (const Key parent = service.providers[window]->GetParent(key); parent != nullptr)
            service.changedChildren.insert({window, parent});
        // Going through Gone defers the removal and the defunct state to the loop, and the
        // parent's relisting makes a new object of the new class through ObjectFor.
        Report(window, key, AccessibleChange::Gone);
        return;
    }
    switch (change) {
    case AccessibleChange::Focus: {
        // The old focus loses FOCUSED only if it still has an object.
        if (service.focus != std::pair{window, key}) {
            const auto old = service.objects.find(service.focus);
            if (old != service.objects.end())
                NotifyState(old->second, ATK_STATE_FOCUSED, false);
            service.focus = {window, key};
        }
        NotifyState(object, ATK_STATE_FOCUSED, true);
        // Recorded as focused, so a later States report doesn't announce FOCUSED again.
        now.states |= kAccFocused;
        break;
    }
    case AccessibleChange::Name:
        if (now.name != node.last.name)
            g_object_notify(G_OBJECT(object), "accessible-name");
        if (now.description != node.last.description)
            g_object_notify(G_OBJECT(object), "accessible-description");
        // A name change on a text node also reports the text's difference.
        if (now.hasText && node.last.hasText)
            ReportText(node, node.last.text, now.text);
        break;
    case AccessibleChange::States:
        ReportStates(node, node.last.states, now.states);
        break;
    case AccessibleChange::Value:
        // Only the current value is compared; a change of range alone is not told.
        if (now.value.current != node.last.value.current)
            ThrottleValue(node);
        break;
    case AccessibleChange::Text:
        if (now.hasText && node.last.hasText)
            ReportText(node, node.last.text, now.text);
        break;
    case AccessibleChange::Children:
        // Deferred, so many additions in one pass, such as a list being filled, produce one
        // relisting in ReportChangedChildren.
        service.changedChildren.insert({window, key});
        break;
    case AccessibleChange::Activated:
    case AccessibleChange::Deactivated: {
        const bool on = change == AccessibleChange::Activated;
        // Only window-class objects have the activate signals; every node gets the ACTIVE state
        // change.
        if ((InterfacesOf(node.last) & kIfWindow) != 0)
            g_signal_emit_by_name(object, on ? "activate" : "deactivate");
        NotifyState(object, ATK_STATE_ACTIVE, on);
        break;
    }
    case AccessibleChange::Gone:
        break;
    }
    node.last = std::move(now);
}

// ---- Starting the service ----

bool Start()
{
    // Installs the root and toolkit-name hooks on AtkUtil's class before the bridge starts, so the
    // bridge finds the application object. The class reference from g_type_class_ref is kept, so
    // the hooks stay in place.
    const AtkLibrary* atk = Atk();
    if (atk == nullptr) {
        std::fputs("accessibility: the desktop's accessibility libraries are missing\n", stderr);
        return false;
    }
    auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(atk->utilGetType()));
    util->get_root = GetRoot;
    util->get_toolkit_name = GetToolkitName;
    util->get_toolkit_version = GetToolkitVersion;
    auto application = std::make_unique<Node>();
    // The application node takes the name the program was invoked under, as glibc records it.
    application->name = program_invocation_short_name;
    Service& service = TheService();
    service.application = NewObject(0, std::move(application));
    // Set before the bridge starts and cleared again if it fails. Because g_StartTried is already
    // set, a failed start is not retried.
    g_Active = true;
    if (atk->bridgeAdaptorInit(nullptr, nullptr) != 0) {
        std::fputs("accessibility: the accessibility bus can't be reached\n", stderr);
        g_Active = false;
        return false;
    }
    return true;
}

// ---- The UI thread's waits ----

struct WaitState {
    // GLib's descriptors, kept from PrepareAccessibilityWait to FinishAccessibilityWait.
    // `prepared` marks that the context was acquired and must be checked and released.
    std::vector<GPollFD> fds;
    gint priority = 0;
    bool prepared = false;
};

WaitState& TheWait()
{
    static WaitState wait;
    return wait;
}

// Watches the service's connections while the UI thread waits in the windowing library's
// queue, and wakes it when one has input.
linux_backend::PollWaker& TheWaker()
{
    static linux_backend::PollWaker waker(linux_backend::WakeMessageLoop);
    return waker;
}

// What went since the loop last came round: each parent hears its child removed, then each
// object that went turns defunct.
void ReportGone()
{
    // Loops because handlers told of a removal may make more keys go. Swapping the lists out first
    // lets new entries land in fresh lists, which the next round reports.
    Service& service = TheService();
    while (!service.goneChildren.empty() || !service.defunct.empty()) {
        const auto gone = std::exchange(service.goneChildren, {});
        const auto defunct = std::exchange(service.defunct, {});
        for (const Service::GoneChild& notice : gone) {
            g_signal_emit_by_name(notice.parent, "children-changed::remove", notice.index,
                                  notice.child);
            // The references taken in Report are dropped once the parent has been told.
            g_object_unref(notice.parent);
            if (notice.child != nullptr)
                g_object_unref(notice.child);
        }
        for (AtkObject* object : defunct) {
            NotifyState(object, ATK_STATE_DEFUNCT, true);
            g_object_unref(object);
        }
    }
}

void ReportChangedChildren()
{
    Service& service = TheService();
    // The set may change while a parent is reported, so each id is taken off before its report and
    // the set is read afresh every round.
    while (!service.changedChildren.empty()) {
        const auto id = *service.changedChildren.begin();
        service.changedChildren.erase(service.changedChildren.begin());
        // A parent whose object went in the meantime is skipped.
        if (const auto it = service.objects.find(id); it != service.objects.end())
            ReportChildren(*NodeOf(it->second));
    }
}

void RunRequests()
{
    Service& service = TheService();
    // A request may destroy anything, other requests' objects included: each is checked when
    // its turn comes.
    while (!service.requests.empty()) {
        const Request request = service.requests.front();
        service.requests.pop_front();
        const auto provider = service.providers.find(request.window);
        if (provider == service.providers.end())
            continue;
        // The root key counts as live without an object; any other key must still have one.
        const bool live = request.key == provider->second->GetRootKey() ||
                          service.objects.count({request.window, request.key}) != 0;
        if (!live)
            continue;
        AccessibleProvider& p = *provider->second;
        switch (request.kind) {
        case Request::Kind::Action:
            p.DoAction(request.key, request.first);
            break;
        case Request::Kind::Focus:
            p.SetFocus(request.key);
            break;
        case Request::Kind::Value:
            p.SetValue(request.key, request.value);
            break;
        case Request::Kind::Selection:
            p.SetSelection(request.key, request.first, request.second);
            break;
        }
    }
}

} // namespace

// ---- The interface ----

void SetAccessibleProvider(WindowHandle window, AccessibleProvider* provider)
{
    // Registration works whether or not the service runs, so windows made before it starts are
    // there when it does. Withdrawing a provider forgets the window's objects and checks the
    // application's window list again; withdrawing a window that was never registered does
    // nothing.
    Service& service = TheService();
    if (provider == nullptr) {
        if (service.providers.erase(window) == 0)
            return;
        if (g_Active) {
            ForgetWindow(window);
            ReportChildren(*NodeOf(service.application));
        }
        return;
    }
    // Replacing a provider keeps the window's objects; their keys are then asked of the new
    // provider.
    service.providers[window] = provider;
}

bool IsAccessibilityActive()
{
    return g_Active;
}

void NotifyAccessible(WindowHandle window, AccessibleProvider::Key key, AccessibleChange change)
{
    // Changes made before the service runs are dropped, since no client has seen anything that
    // needs correcting.
    if (g_Active)
        Report(window, key, change);
}

} // namespace platform

namespace platform::linux_backend {

// Called from the message loop each time round. Objects that went are told first. Up to 64 GLib
// iterations then serve the bridge's bus traffic, and queued requests run after that. Their
// effects are told by the second ReportGone, and children relistings come last so they see all of
// it.
void ServeAccessibility()
{
    if (!g_Active) {
        if (!g_Wanted || g_StartTried)
            return;
        // Tried once: a failed start is never retried.
        g_StartTried = true;
        if (!Start())
            return;
    }
    ReportGone();
    GMainContext* context = g_main_context_default();
    // Bounded: a connection that keeps delivering can't starve the windows.
    for (int i = 0; i < 64 && g_main_context_iteration(context, FALSE); ++i) {
    }
    RunRequests();
    ReportGone();
    ReportChangedChildren();
}

// Returns the timeout the loop should wait with. Before the service runs, it returns 0 when a
// start is due, so the loop comes straight round to ServeAccessibility. Once the service runs, it
// prepares GLib's default context, hands its descriptors to the waker and shortens the timeout to
// GLib's own. It returns 0 when reports or requests are already waiting.
int PrepareAccessibilityWait(int timeoutMs)
{
    if (!g_Active) {
        // The desktop is asked once there are windows and the loop first has nothing to do: a
        // start pays nothing for the question.
        if (!TheService().providers.empty())
            StartWatching();
        return g_Wanted && !g_StartTried ? 0 : timeoutMs;
    }
    GMainContext* context = g_main_context_default();
    WaitState& wait = TheWait();
    // Acquiring fails when another thread owns the context; GLib is then left out of this wait.
    if (!g_main_context_acquire(context))
        return timeoutMs;
    g_main_context_prepare(context, &wait.priority);
    gint glibTimeout = -1;
    wait.fds.resize(8);
    // g_main_context_query returns how many descriptors it needs; if more than fit, the vector
    // grows and the query is repeated. Example: 8 slots and 11 needed: resize to 11, query again,
    // and 11 then fits.
    for (;;) {
        const gint count =
            g_main_context_query(context, wait.priority, &glibTimeout, wait.fds.data(),
                                 static_cast<gint>(wait.fds.size()));
        if (count <= static_cast<gint>(wait.fds.size())) {
            wait.fds.resize(static_cast<std::size_t>(count));
            break;
        }
        wait.fds.resize(static_cast<std::size_t>(count));
    }
    wait.prepared = true;
    std::vector<pollfd> watched;
    for (const GPollFD& fd : wait.fds)
        watched.push_back({fd.fd, static_cast<short>(fd.events), 0});
    // The waker gets copies of the descriptors; FinishAccessibilityWait reads their readiness
    // itself afterwards.
    TheWaker().Watch(std::move(watched));
    const Service& service = TheService();
    if (!service.requests.empty() || !service.changedChildren.empty() ||
        !service.goneChildren.empty() || !service.defunct.empty())
        return 0;
    if (glibTimeout < 0)
        return timeoutMs;
    // Example: a loop timeout of 500 and GLib's 120 give 120; a loop timeout of -1 (wait forever)
    // gives GLib's.
    return timeoutMs < 0 ? glibTimeout : std::min(timeoutMs, glibTimeout);
}

// Must follow each PrepareAccessibilityWait that acquired the context. A zero-timeout poll fills
// revents after the loop's own wait, check picks the ready sources, dispatch runs their callbacks
// (the bridge's included), and release frees the context for the next prepare.
void FinishAccessibilityWait()
{
    WaitState& wait = TheWait();
    if (!wait.prepared)
        return;
    wait.prepared = false;
    GMainContext* context = g_main_context_default();
    std::vector<pollfd> fds;
    for (const GPollFD& fd : wait.fds)
        fds.push_back({fd.fd, static_cast<short>(fd.events), 0});
    if (!fds.empty())
        poll(fds.data(), fds.size(), 0);
    for (std::size_t i = 0; i < fds.size(); ++i)
        wait.fds[i].revents = static_cast<gushort>(fds[i].revents);
    if (g_main_context_check(context, wait.priority, wait.fds.data(),
                             static_cast<gint>(wait.fds.size())))
        g_main_context_dispatch(context);
    g_main_context_release(context);
}

} // namespace platform::linux_backend
