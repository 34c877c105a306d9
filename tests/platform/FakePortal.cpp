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

    mutable std::mutex lock;
    unsigned response = 1;
    std::string uri;
    std::vector<std::string> opened;
    std::vector<Request> requests;
};

namespace {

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
            if (!request.currentFolder.empty() && request.currentFolder.back() == '\0')
                request.currentFolder.pop_back();
        } else {
            sd_bus_message_skip(message, "v");
        }
        sd_bus_message_exit_container(message);
    }
    std::string sender = sd_bus_message_get_sender(message) + 1; // without the ":"
    for (char& c : sender)
        if (c == '.')
            c = '_';
    const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    unsigned response = 1;
    std::string uri;
    {
        std::lock_guard guard(portal->lock);
        portal->requests.push_back(request);
        response = portal->response;
        uri = portal->uri;
    }
    const int replied = sd_bus_reply_method_return(message, "o", path.c_str());
    if (replied < 0)
        return replied;
    return sd_bus_emit_signal(portal->bus, path.c_str(), "org.freedesktop.portal.Request",
                              "Response", "ua{sv}", response, 1, "uris", "as", 1, uri.c_str());
}

const sd_bus_vtable kOpenUri[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("OpenURI", "ssa{sv}", "o", OpenUri, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kFileChooser[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", OpenFile, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

} // namespace

FakePortal::FakePortal()
    : m_Impl(std::make_unique<Impl>())
{
    Impl& portal = *m_Impl;
    if (!portal.daemon.IsRunning())
        return;
    sd_bus_slot* uriSlot = nullptr;
    sd_bus_slot* chooserSlot = nullptr;
    if (sd_bus_new(&portal.bus) < 0 ||
        sd_bus_set_address(portal.bus, portal.daemon.Address().c_str()) < 0 ||
        sd_bus_set_bus_client(portal.bus, 1) < 0 || sd_bus_start(portal.bus) < 0 ||
        sd_bus_add_object_vtable(portal.bus, &uriSlot, "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.OpenURI", kOpenUri, &portal) < 0 ||
        sd_bus_add_object_vtable(portal.bus, &chooserSlot, "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.FileChooser", kFileChooser, &portal) < 0 ||
        sd_bus_request_name(portal.bus, "org.freedesktop.portal.Desktop", 0) < 0)
        return;
    portal.slots = {uriSlot, chooserSlot};
    portal.service = std::thread([&portal] {
        while (!portal.stop) {
            while (sd_bus_process(portal.bus, nullptr) > 0) {
            }
            sd_bus_wait(portal.bus, 20 * 1000);
        }
    });
    const std::string& bus = portal.daemon.Address();
    portal.busVariable.emplace(L"DBUS_SESSION_BUS_ADDRESS", std::wstring(bus.begin(), bus.end()));
    portal.running = true;
}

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

void FakePortal::Answer(unsigned response, const std::string& uri)
{
    std::lock_guard guard(m_Impl->lock);
    m_Impl->response = response;
    m_Impl->uri = uri;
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
