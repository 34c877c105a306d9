/*
 * Runs a dbus-daemon of its own from a config written into a temporary folder, listening on a
 * socket in that folder. The constructor starts it and waits for the socket to appear; Address is
 * set only once it exists. The destructor ends the daemon and reaps it, and the folder goes with
 * Impl.
 */
#include "platform/PrivateBus.h"

#include "support/TestSupport.h"

#include <chrono>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

// Passed to the spawn calls so the daemon inherits this process's environment.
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

} // namespace

struct PrivateBus::Impl {
    TempDir dir;
    pid_t daemon = -1;
};

PrivateBus::PrivateBus()
    : m_Impl(std::make_unique<Impl>())
{
    const std::string socket = Utf8(m_Impl->dir / L"bus");
    std::string config = kBusConfig;
    // Eight is the length of "@SOCKET@", the single placeholder in kBusConfig.
    config.replace(config.find("@SOCKET@"), 8, socket);
    WriteFile(m_Impl->dir / L"bus.conf", config);
    const std::string configArgument = "--config-file=" + Utf8(m_Impl->dir / L"bus.conf");
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(configArgument.c_str()),
                    const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"), nullptr};
    // Where Debian puts it, so that a test's own PATH does not hide it.
    const bool known = Exists(L"/usr/bin/dbus-daemon");
    const int spawned =
        known
            ? posix_spawn(&m_Impl->daemon, "/usr/bin/dbus-daemon", nullptr, nullptr, argv, environ)
            : posix_spawnp(&m_Impl->daemon, "dbus-daemon", nullptr, nullptr, argv, environ);
    // A pid of -1 keeps the destructor from signalling anything, and Address stays empty, so
    // IsRunning is false.
    if (spawned != 0) {
        m_Impl->daemon = -1;
        return;
    }
    // Polls every 10 ms, at most 500 times, so up to about 5 seconds for the daemon to create its
    // socket.
    for (int i = 0; i < 500 && !Exists(m_Impl->dir / L"bus"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the socket never appears, the daemon's pid is kept, so the destructor still ends it, but
    // Address stays empty.
    if (Exists(m_Impl->dir / L"bus"))
        m_Address = "unix:path=" + socket;
}

PrivateBus::~PrivateBus()
{
    if (m_Impl->daemon > 0) {
        kill(m_Impl->daemon, SIGTERM);
        int status = 0;
        // Reaping the daemon leaves no zombie process behind.
        waitpid(m_Impl->daemon, &status, 0);
    }
}

} // namespace test
