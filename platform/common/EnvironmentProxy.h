#pragma once

#include "platform/NetworkProxy.h"

#include <optional>
#include <string>

namespace platform {

// The scheme of an address in lower case ("" when it has none).
std::string SchemeOf(const std::string& url);

// One proxy variable as the system keeps it (bytes on Linux, UTF-8 from UTF-16 on Windows):
// the lower-case name first, then the upper-case one; empty when neither is set or both are
// empty. Each backend reads its own environment.
std::string ProxyVariable(const char* lower, const char* upper);

// The choice for `url` when the environment decides it: a file needs no proxy, and once any of
// http_proxy, https_proxy or all_proxy is set, the scheme's own variable (else all_proxy) is
// used with no_proxy, and the desktop is not asked. Nothing when the desktop is to be asked.
std::optional<ProxyChoice> EnvironmentProxyFor(const std::string& url);

} // namespace platform
