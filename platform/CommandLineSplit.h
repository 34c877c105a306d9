#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a command line into arguments by the Windows rules: the program path ends at its
// closing quote or the first blank; in the other arguments 2n backslashes before a quote give
// n backslashes and toggle quoting, 2n+1 give n backslashes and a literal quote, and a quote
// run inside quotes yields one literal quote per three.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

} // namespace platform
