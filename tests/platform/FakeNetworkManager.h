#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace test {

// A private system bus (a dbus-daemon of its own) with a stand-in NetworkManager on it that
// answers the "Connectivity" property with a state the test sets. While it lives,
// DBUS_SYSTEM_BUS_ADDRESS points at the private bus.
class FakeNetworkManager {
public:
    FakeNetworkManager();
    ~FakeNetworkManager();
    FakeNetworkManager(const FakeNetworkManager&) = delete;
    FakeNetworkManager& operator=(const FakeNetworkManager&) = delete;

    bool IsRunning() const;
    void SetState(std::uint32_t state);

    // Drops the service's name from the bus: the bus stays, NetworkManager is gone.
    void Vanish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

} // namespace test
