#include "platform/FakeNetworkManager.h"

#include "support/TestSupport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace test {

namespace {

constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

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
    TempDir dir;
    pid_t daemon = -1;
    std::string address;
    std::optional<ScopedEnv> busVariable;
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    std::atomic<std::uint32_t> state{4};
    std::atomic<bool> stop{false};
    std::thread service;
    bool running = false;

    void StopService()
    {
        stop = true;
        if (service.joinable())
            service.join();
    }

    bool StartDaemon()
    {
        const std::string socket = Utf8(dir / L"bus");
        std::string config = kBusConfig;
        config.replace(config.find("@SOCKET@"), 8, socket);
        WriteFile(dir / L"bus.conf", config);
        const std::string configArgument = "--config-file=" + Utf8(dir / L"bus.conf");
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArgument.c_str()),
                        const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"), nullptr};
        if (posix_spawnp(&daemon, "dbus-daemon", nullptr, nullptr, argv, environ) != 0) {
            daemon = -1;
            return false;
        }
        address = "unix:path=" + socket;
        for (int i = 0; i < 500 && !Exists(dir / L"bus"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Exists(dir / L"bus");
    }

    bool StartService()
    {
        if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0)
            return false;
        if (sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/NetworkManager",
                                     "org.freedesktop.NetworkManager", kVtable, &state) < 0)
            return false;
        if (sd_bus_request_name(bus, "org.freedesktop.NetworkManager", 0) < 0)
            return false;
        service = std::thread([this] {
            while (!stop) {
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
    m_Impl->running = m_Impl->StartDaemon() && m_Impl->StartService();
    if (m_Impl->running) {
        std::wstring address(m_Impl->address.begin(), m_Impl->address.end());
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
    if (m_Impl->daemon > 0) {
        kill(m_Impl->daemon, SIGTERM);
        int status = 0;
        waitpid(m_Impl->daemon, &status, 0);
    }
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
    if (m_Impl->bus)
        sd_bus_release_name(m_Impl->bus, "org.freedesktop.NetworkManager");
}

} // namespace test
