#pragma once

#include <map>
#include <string>
#include <vector>

// Switches by exact key: "-key=value" gives ("-key", "value"); any other argument is a key
// with an empty value. The first occurrence of a key wins. The program path is parsed like the
// other arguments.
using CommandLineMap = std::map<std::wstring, std::wstring>;

CommandLineMap ParseCommandLine(const std::vector<std::wstring>& arguments);

// A whole command line, split into arguments by the Windows rules first.
CommandLineMap ParseCommandLine(const std::wstring& commandLine);

// The process's own arguments.
CommandLineMap ParseCommandLine();
