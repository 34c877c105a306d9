/*
 * Serves a desktop portal on a private session bus. The constructor registers OpenURI and
 * FileChooser objects and a fallback handler for every request path, claims the portal's name and
 * starts a service thread. OpenFile records what it was asked and queues an answer built from the
 * current Answer settings. The thread drains bus messages, emits the answers that have come due,
 * then waits up to 20 ms. All state shared between the test's thread and the service thread sits
 * behind `lock`, and the getters return copies taken under it.
 */
#include "platform/FakePortal.h"

#include "platform/PrivateBus.h"

#include "support/TestSupport.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <systemd/sd-bus.h>
#include <thread>

namespace test {

struct FakePortal::Impl {
    PrivateBus daemon;
    std::optional<ScopedEnv> busVariable;
    sd_bus* bus = nullptr;
    std::vector<sd_bus_slot*> slots;
    std::atomic<bool> stop{false};
    std::thread service;
    bool running = false;

    // Guards the answer settings, `pending`, `closed`, `opened` and `requests`, which the service
    // thread writes and the test reads.
    mutable std::mutex lock;
    unsigned response = 1;
    std::string uri;
    // Zero means an answer is due on the thread's next pass; nullopt means the request is never
    // answered.
    std::optional<std::chrono::milliseconds> after = std::chrono::milliseconds(0);
    // Answers not given yet: the request's path, when, the response and the address.
    struct Pending {
        std::string path;
        std::optional<std::chrono::steady_clock::time_point> due;
        unsigned response = 1;
        std::string uri;
    };
    std::vector<Pending> pending;
    int closed = 0;
    std::vector<std::string> opened;
    std::vector<Request> requests;
};

namespace {

// Records the address and replies with a fixed request path. No Response signal is ever sent for
// it.
int OpenUri(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    auto* portal = static_cast<FakePortal::Impl*>(userdata);
    const char* parent = nullptr;
    const char* uri = nullptr;
    if (sd_bus_message_read(message, "ss", &parent, &uri) < 0)
        return -22;
    {
        std::lock_guard guard(portal->lock);
        portal->opened.emplace_back(uri);
    }
    return sd_bus_reply_method_return(message, "o", "/org/freedesktop/portal/desktop/request/x/y");
}

// Reads the parent and title, then walks the options dictionary. `handle_token` names the request
// path, `directory` and `current_folder` go into the recorded Request, and any other key's variant
// is skipped so the walk stays in step.
int OpenFile(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    auto* portal = static_cast<FakePortal::Impl*>(userdata);
    const char* parent = nullptr;
    const char* title = nullptr;
    if (sd_bus_message_read(message, "ss", &parent, &title) < 0 ||
        sd_bus_message_enter_container(message, 'a', "{sv}") < 0)
        return -22;
    FakePortal::Request request;
    request.title = title;
    std::string token;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(message, "s", &key);
        const std::string name = key != nullptr ? key : "";
        if (name == "handle_token") {
            const char* value = nullptr;
            sd_bus_message_read(message, "v", "s", &value);
            token = value != nullptr ? value : "";
        } else if (name == "directory") {
            int value = 0;
            sd_bus_message_read(message, "v", "b", &value);
            request.directory = value != 0;
        } else if (name == "current_folder") {
            const void* bytes = nullptr;
            std::size_t size = 0;
            sd_bus_message_enter_container(message, 'v', "ay");
            sd_bus_message_read_array(message, 'y', &bytes, &size);
            sd_bus_message_exit_container(message);
            request.currentFolder.assign(static_cast<const char*>(bytes), size);
            // The folder arrives as a byte array that may end in a NUL, which is dropped so the
            // text compares as a plain string.
            if (!request.currentFolder.empty() && request.currentFolder.back() == '\0')
                request.currentFolder.pop_back();
        } else {
            sd_bus_message_skip(message, "v");
        }
        sd_bus_message_exit_container(message);
    }
    // A unique name such as ":1.42" becomes "1_42". With the token, this gives the request path a
    // caller can predict from its own name. Without a handle_token the path ends in "/".
    std::string sender = sd_bus_message_get_sender(message) + 1; // without the ":"
    for (char& c : sender)
        if (c == '.')
            c = '_';
    const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    {
        std::lock_guard guard(portal->lock);
        portal->requests.push_back(request);
        std::optional<std::chrono::steady_clock::time_point> due;
        if (portal->after)
            due = std::chrono::steady_clock::now() + *portal->after;
        // The response and address are copied now, so a later Answer call does not change requests
        // already queued.
        portal->pending.push_back({path, due, portal->response, portal->uri});
    }
    return sd_bus_reply_method_return(message, "o", path.c_str());
}

// The answers that are due, sent from the service's thread.
void SendDueAnswers(FakePortal::Impl& portal)
{
    // Due entries are moved out under the lock and signalled after it is released, so no bus I/O
    // happens while the test thread may be waiting on the lock. Entries with no due time are never
    // taken.
    std::vector<FakePortal::Impl::Pending> due;
    {
        std::lock_guard guard(portal.lock);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = portal.pending.begin(); it != portal.pending.end();) {
            if (it->due && *it->due <= now) {
                due.push_back(*it);
                it = portal.pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The body holds the response code and a dictionary with one "uris" entry, an array of one
    // string. The address is sent with a cancel too.
    for (const auto& answer : due)
        sd_bus_emit_signal(portal.bus, answer.path.c_str(), "org.freedesktop.portal.Request",
                           "Response", "ua{sv}", answer.response, 1, "uris", "as", 1,
                           answer.uri.c_str());
}

// The fallback vtable routes Close on any path under the request prefix here. `closed` counts only
// requests still pending, so closing one that was already answered is not counted.
int CloseRequest(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    auto* portal = static_cast<FakePortal::Impl*>(userdata);
    const std::string path = sd_bus_message_get_path(message);
    {
        std::lock_guard guard(portal->lock);
        for (auto it = portal->pending.begin(); it != portal->pending.end(); ++it) {
            if (it->path == path) {
                portal->pending.erase(it);
                ++portal->closed;
                break;
            }
        }
    }
    return sd_bus_reply_method_return(message, "");
}

const sd_bus_vtable kOpenUri[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("OpenURI", "ssa{sv}", "o", OpenUri, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kRequest[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Close", "", "", CloseRequest, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kFileChooser[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", OpenFile, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

} // namespace

// Each step returns early on failure, leaving `running` false and the session variable untouched.
FakePortal::FakePortal()
    : m_Impl(std::make_unique<Impl>())
{
    Impl& portal = *m_Impl;
    if (!portal.daemon.IsRunning())
        return;
    sd_bus_slot* uriSlot = nullptr;
    sd_bus_slot* chooserSlot = nullptr;
    sd_bus_slot* requestSlot = nullptr;
    if (sd_bus_new(&portal.bus) < 0 ||
        sd_bus_set_address(portal.bus, portal.daemon.Address().c_str()) < 0 ||
        sd_bus_set_bus_client(portal.bus, 1) < 0 || sd_bus_start(portal.bus) < 0 ||
        sd_bus_add_object_vtable(portal.bus, &uriSlot, "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.OpenURI", kOpenUri, &portal) < 0 ||
        sd_bus_add_object_vtable(portal.bus, &chooserSlot, "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.FileChooser", kFileChooser, &portal) < 0 ||
        sd_bus_add_fallback_vtable(
            portal.bus, &requestSlot, "/org/freedesktop/portal/desktop/request",
            "org.freedesktop.portal.Request", kRequest, nullptr, &portal) < 0 ||
        sd_bus_request_name(portal.bus, "org.freedesktop.portal.Desktop", 0) < 0)
        return;
    // Slots are kept only when every registration succeeded; the destructor releases these.
    portal.slots = {uriSlot, chooserSlot, requestSlot};
    // The lambda captures the heap-held Impl by reference, and its address is stable for the
    // fake's life. An answer is sent on the first pass after its due time, so up to about 20 ms
    // late.
    portal.service = std::thread([&portal] {
        while (!portal.stop) {
            while (sd_bus_process(portal.bus, nullptr) > 0) {
            }
            SendDueAnswers(portal);
            sd_bus_wait(portal.bus, 20 * 1000);
        }
    });
    const std::string& bus = portal.daemon.Address();
    // Set only after the thread runs, and restored when the ScopedEnv in Impl is destroyed.
    portal.busVariable.emplace(L"DBUS_SESSION_BUS_ADDRESS", std::wstring(bus.begin(), bus.end()));
    portal.running = true;
}

// The thread is joined before slots and connection are released, so no handler runs on freed
// objects.
FakePortal::~FakePortal()
{
    m_Impl->stop = true;
    if (m_Impl->service.joinable())
        m_Impl->service.join();
    for (sd_bus_slot* slot : m_Impl->slots)
        sd_bus_slot_unref(slot);
    if (m_Impl->bus)
        sd_bus_flush_close_unref(m_Impl->bus);
}

bool FakePortal::IsRunning() const
{
    return m_Impl->running;
}

// Affects only OpenFile requests that arrive after this call.
void FakePortal::Answer(unsigned response, const std::string& uri,
                        std::optional<std::chrono::milliseconds> after)
{
    std::lock_guard guard(m_Impl->lock);
    m_Impl->response = response;
    m_Impl->uri = uri;
    m_Impl->after = after;
}

std::string FakePortal::Address() const
{
    return m_Impl->daemon.Address();
}

int FakePortal::ClosedRequests() const
{
    std::lock_guard guard(m_Impl->lock);
    return m_Impl->closed;
}

std::vector<std::string> FakePortal::Opened() const
{
    std::lock_guard guard(m_Impl->lock);
    return m_Impl->opened;
}

std::vector<FakePortal::Request> FakePortal::Requests() const
{
    std::lock_guard guard(m_Impl->lock);
    return m_Impl->requests;
}

} // namespace test
