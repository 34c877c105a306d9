#pragma once

#include <string_view>

// Writes one log entry when a transfer to `url` ended because its peer was not trusted (the
// certificate, the host name or the handshake), so a refused service is told apart from a
// missing one.
void LogIfTlsRefused(int curlCode, std::string_view url);
