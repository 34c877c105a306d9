/*
 * Launch refuses a line of 1024 or more characters, splits the rest by the Windows rules, puts
 * `program` as the first argument (adding one for an empty line) and starts the child in its own
 * process group.
 */
#include "install/ChildProcess.h"

#include "platform/CommandLineSplit.h"

void ChildProcess::Launch(const std::wstring& program, const std::wstring& commandLine)
{
    if (commandLine.size() >= kCommandLineChars)
        throw std::runtime_error("command line too long");
    std::vector<std::wstring> arguments = platform::SplitCommandLine(commandLine);
    if (arguments.empty())
        arguments.emplace_back();
    arguments.front() = program;
    std::string error;
    if (!m_Process.Start(program, arguments, error, {.ownProcessGroup = true}))
        throw std::runtime_error(error);
}
