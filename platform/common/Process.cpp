/*
 * Starts the program named by the first argument and passes the whole list as its arguments; an
 * empty list fails with a message instead.
 */
#include "platform/Process.h"

namespace platform {

bool Process::Start(const std::vector<std::wstring>& arguments, std::string& error,
                    ProcessOptions options)
{
    if (arguments.empty()) {
        error = "no program to start";
        return false;
    }
    return Start(arguments.front(), arguments, error, options);
}

} // namespace platform
