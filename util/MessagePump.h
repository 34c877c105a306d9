#pragma once

#include "platform/Window.h"

namespace Utils {

// Waits for the calling thread's next message and dispatches it: true then. False when `window`
// (0: none) has gone, or for a quit message, which is posted again for the enclosing loop.
// UI thread only: it re-enters the thread's window procedures.
bool PumpMessage(platform::WindowHandle window);

// Runs the calling thread's messages while `window` exists (or, for 0, until a quit message),
// returning true with the first message dispatched after 100 ms. A quit message is posted
// again for the enclosing loop and ends the pump with false, as does the window going away.
// UI thread only: it re-enters the thread's window procedures.
bool PumpMessages(platform::WindowHandle window);

} // namespace Utils
