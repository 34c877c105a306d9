#pragma once

#include <string>

// The platform's name and version name: "Linux" and the distribution's version, or "Windows"
// and the name of its version (WindowsVersionName).
void GetOsVersionName(std::wstring& platform, std::wstring& version);

// The Windows version name of (major, minor, build): "XP", "7", "10+", "7.0.5" ...;
// `serverR2` tells Server 2003 R2 from Server 2003.
std::wstring WindowsVersionName(unsigned major, unsigned minor, unsigned build, bool serverR2);
