#include "install/ChildProcess.h"

#include "platform/CommandLineSplit.h"

void ChildProcess::Launch(const std::wstring& commandLine)
{
    if (commandLine.size() >= kCommandLineChars)
        throw std::runtime_error("command line too long");
    std::string error;
    if (!m_Process.Start(platform::SplitCommandLine(commandLine), error))
        throw std::runtime_error(error);
}
