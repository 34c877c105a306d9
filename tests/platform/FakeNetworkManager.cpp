/*
 * Serves a network-status service on a private bus that the test controls. The constructor
 * connects to the private daemon, publishes a Connectivity property backed by an atomic value,
 * claims the well-known name and starts a thread that handles bus traffic. Only when all of that
 * succeeds is the system bus variable pointed at the private bus. SetState changes what the next
 * read of the property returns. Vanish and the destructor stop the thread before they touch the
 * connection again.
 */
#include "platform/FakeNetworkManager.h"

#include "platform/PrivateBus.h"

#include "support/TestSupport.h"

#include <atomic>
#include <optional>
#include <string>
#include <systemd/sd-bus.h>
#include <thread>

namespace test {

namespace {

// `userdata` is the Impl's atomic state, registered with the vtable. The state is read on each
// request, so a SetState call shows in the very next reply.
int GetConnectivity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                    void* userdata, sd_bus_error*)
{
    const auto* state = static_cast<std::atomic<std::uint32_t>*>(userdata);
    return sd_bus_message_append(reply, "u", state->load());
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Connectivity", "u", GetConnectivity, 0, 0),
    SD_BUS_VTABLE_END,
};

} // namespace

struct FakeNetworkManager::Impl {
    PrivateBus daemon;
    std::optional<ScopedEnv> busVariable;
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    // The value replies carry until the test calls SetState.
    std::atomic<std::uint32_t> state{4};
    std::atomic<bool> stop{false};
    std::thread service;
    bool running = false;

    // The thread checks `stop` between waits of at most 20 ms, so the join finishes soon after. A
    // second call, from Vanish and then the destructor, does nothing because the thread is no
    // longer joinable.
    void StopService()
    {
        stop = true;
        if (service.joinable())
            service.join();
    }

    bool StartService()
    {
        if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, daemon.Address().c_str()) < 0 ||
            sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0)
            return false;
        if (sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/NetworkManager",
                                     "org.freedesktop.NetworkManager", kVtable, &state) < 0)
            return false;
        if (sd_bus_request_name(bus, "org.freedesktop.NetworkManager", 0) < 0)
            return false;
        service = std::thread([this] {
            while (!stop) {
                // Drains every queued message before sleeping, so a burst of calls is answered in
                // one pass.
                while (sd_bus_process(bus, nullptr) > 0) {
                }
                sd_bus_wait(bus, 20 * 1000);
            }
        });
        return true;
    }
};

FakeNetworkManager::FakeNetworkManager()
    : m_Impl(std::make_unique<Impl>())
{
    // `running` stays false if the daemon did not start or any bus step failed. A connection that
    // was partly set up is still released by the destructor.
    m_Impl->running = m_Impl->daemon.IsRunning() && m_Impl->StartService();
    if (m_Impl->running) {
        const std::string& bus = m_Impl->daemon.Address();
        std::wstring address(bus.begin(), bus.end());
        // The ScopedEnv lives in Impl, so the variable is restored when the fake is destroyed.
        m_Impl->busVariable.emplace(L"DBUS_SYSTEM_BUS_ADDRESS", address);
    }
}

FakeNetworkManager::~FakeNetworkManager()
{
    m_Impl->StopService();
    if (m_Impl->slot)
        sd_bus_slot_unref(m_Impl->slot);
    if (m_Impl->bus)
        sd_bus_flush_close_unref(m_Impl->bus);
}

bool FakeNetworkManager::IsRunning() const
{
    return m_Impl->running;
}

void FakeNetworkManager::SetState(std::uint32_t state)
{
    m_Impl->state = state;
}

void FakeNetworkManager::Vanish()
{
    // The bus connection belongs to the service thread while it runs.
    m_Impl->StopService();
    // The name is released only after the thread has stopped, and the connection stays open, so
    // the bus remains while the service is gone.
    if (m_Impl->bus)
        sd_bus_release_name(m_Impl->bus, "org.freedesktop.NetworkManager");
}

} // namespace test
