#pragma once

#include <memory>
#include <string>

namespace test {

// A D-Bus daemon of its own, in a temporary folder, for stand-in services that tests talk to
// instead of the machine's. It goes when the object goes.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool IsRunning() const { return !m_Address.empty(); }
    // "unix:path=..." for DBUS_*_BUS_ADDRESS; empty when the daemon could not start.
    const std::string& Address() const { return m_Address; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
    std::string m_Address;
};

} // namespace test
