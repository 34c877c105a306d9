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

// The text that SplitCommandLine reads back as exactly `argument` when it stands after the
// program: the argument itself when it is not empty and holds no blank, tab or quote (or
// always in quotes with `alwaysQuoted`), else in quotes with its quotes and the backslashes
// before them escaped.
std::wstring QuoteArgument(std::wstring_view argument, bool alwaysQuoted = false);

// The program path as the first part of a command line: in quotes when it is empty or holds a
// blank or tab (or always with `alwaysQuoted`). The program part knows no escapes, so a quote
// can't be written there: inside quotes, a path's quotes are left out, and a program with such a
// path is started by the path given apart from the line (the text only names it).
std::wstring QuoteProgram(std::wstring_view path, bool alwaysQuoted = false);

} // namespace platform
