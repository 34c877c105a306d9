// The desktop's libraries as the Linux backend opens them at run time: one that is missing, or
// lacks any function the backend calls, counts as missing as a whole, so that no call goes
// through a null pointer; the real ones load.
#include "platform/linux/ProxyLibrary.h"
#include "platform/linux/SystemdLibrary.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::linux_backend::ProxyLibrary;
using platform::linux_backend::SystemdLibrary;

TEST(DynamicLibraryTest, OnlyALibraryWithEveryFunctionIsLoaded)
{
    struct Case {
        const char* fileName;
        bool systemd;
        bool libproxy;
    };
    const Case cases[] = {
        {"libtovanel-no-such-library.so.0", false, false},
        {"/nonexistent/libsystemd.so.0", false, false},
        // Opens, has the first function looked for, lacks the others.
        {TOVANEL_PARTIAL_DESKTOP_LIBRARY, false, false},
        // Each library is the other's incomplete one.
        {"libsystemd.so.0", true, false},
        {"libproxy.so.1", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        const std::optional<SystemdLibrary> systemd = SystemdLibrary::Load(c.fileName);
        ASSERT_EQ(systemd.has_value(), c.systemd);
        if (systemd) {
            EXPECT_NE(systemd->busOpenUser, nullptr);
            EXPECT_NE(systemd->seatGetActive, nullptr);
        }
        const std::optional<ProxyLibrary> libproxy = ProxyLibrary::Load(c.fileName);
        ASSERT_EQ(libproxy.has_value(), c.libproxy);
        if (libproxy) {
            EXPECT_NE(libproxy->proxyFactoryFreeProxies, nullptr);
        }
    }
}

} // namespace
