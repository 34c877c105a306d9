#include "platform/DesktopServices.h"

#include "platform/linux/NativeText.h"
#include "platform/Process.h"

#include <string>

namespace platform {

bool OpenWithDesktop(const std::wstring& target)
{
    std::string error;
    return StartIndependent(L"xdg-open", {L"xdg-open", target}, error);
}

FolderChoice ChooseFolder(const std::wstring& title, const std::wstring& start)
{
    FolderChoice choice;
    const std::wstring zenity = FindProgram(L"zenity");
    if (zenity.empty())
        return choice;
    Process chooser;
    std::string error;
    std::wstring from = start;
    if (!from.empty() && from.back() != L'/')
        from += L'/';
    if (!chooser.Start(zenity,
                       {L"zenity", L"--file-selection", L"--directory", L"--title=" + title,
                        L"--filename=" + from},
                       error))
        return choice;
    choice.available = true;
    std::string output;
    char buffer[4096];
    long got = 0;
    // A path is at most a few kilobytes; more is not a path.
    while ((got = chooser.ReadOutput(buffer, sizeof buffer)) > 0 && output.size() < (1u << 16))
        output.append(buffer, static_cast<std::size_t>(got));
    if (chooser.Wait() != 0)
        return choice; // cancelled
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    if (!output.empty() && output.front() == '/' && output.find('\n') == std::string::npos)
        choice.folder = linux_backend::FromNative(output);
    return choice;
}

} // namespace platform
