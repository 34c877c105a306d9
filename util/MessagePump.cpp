/*
 * Runs the calling thread's messages one at a time or for a short slice. It stops on a quit
 * message or when the watched window disappears.
 */
#include "util/MessagePump.h"

#include "platform/Clock.h"

namespace Utils {

bool PumpMessage(platform::WindowHandle window)
{
    // The window is checked before waiting, so a vanished window ends the pump without taking
    // another message.
    if (window != 0 && !platform::IsWindow(window))
        return false;
    platform::Message message;
    if (!platform::GetMessage(message)) {
        platform::PostQuitMessage(static_cast<int>(message.wParam));
        return false;
    }
    platform::DispatchMessage(message);
    return true;
}

bool PumpMessages(platform::WindowHandle window)
{
    const std::uint32_t start = platform::TickCount();
    while (PumpMessage(window)) {
        // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
        if (platform::TickCount() - start > 100)
            return true;
    }
    return false;
}

} // namespace Utils
