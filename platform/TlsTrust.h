#pragma once

#include <string>

typedef void CURL;

// Whom the installer's HTTPS connections trust: the system's certificate authorities, plus an
// optional bundle of the deployment's own. Every connection checks its peer's certificate and
// host name.
namespace platform {

// Process-wide; the launch sets it before any transfer starts. Empty: the system's alone.
void SetExtraCaFile(const std::wstring& path);

// Makes `handle` verify its peer and host name against the system's store and the extra bundle.
void ApplyTlsTrust(CURL* handle);

// True for the libcurl results of a peer that was not trusted (certificate, host name or
// handshake).
bool IsTlsRefusal(int curlCode);

} // namespace platform
