#pragma once

#include <string>

// Task events with the reason of a failed download (report 1004) or installation (2004): what
// the analytics learn of a failure, with what the machine says about it (network, room, the
// right to write the package).
void ReportDownloadFailure(int code, double value, const std::wstring& text,
                           const std::wstring& packagePath);
void ReportInstallFailure(int code, double value, const std::wstring& text);
