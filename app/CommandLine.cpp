/*
 * Turns arguments into a switch map; the other two forms only split a whole line or fetch the
 * process's own arguments and pass them to the vector form.
 */
#include "app/CommandLine.h"

#include "platform/CommandLineSplit.h"
#include "platform/Environment.h"

CommandLineMap ParseCommandLine(const std::vector<std::wstring>& arguments)
{
    CommandLineMap switches;
    for (const std::wstring& argument : arguments) {
        const std::size_t equals = argument.find(L'=');
        // Splits at the first "=", so "-log=C:\a=b" gives ("-log", "C:\a=b"), while "log=x" is
        // kept whole as a key.
        if (!argument.empty() && argument.front() == L'-' && equals != std::wstring::npos)
            switches.emplace(argument.substr(0, equals), argument.substr(equals + 1));
        else
            switches.emplace(argument, std::wstring());
    }
    return switches;
}

CommandLineMap ParseCommandLine(const std::wstring& commandLine)
{
    return ParseCommandLine(platform::SplitCommandLine(commandLine));
}

CommandLineMap ParseCommandLine()
{
    return ParseCommandLine(platform::CommandLineArguments());
}
