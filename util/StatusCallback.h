#pragma once

#include <functional>
#include <string>

// How every worker of the download-and-install job reports: (code, value, text), called on
// the reporting worker's thread. Codes: 1001-1004 download, 2001-2004 installation, 3000-3009
// facts about the installed product, 5002-5004 removal of the previous version.
using StatusCallback = std::function<void(int code, double value, const std::wstring& text)>;
