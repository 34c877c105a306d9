#pragma once

#include "platform/Window.h"

namespace Utils {

// Runs the calling thread's messages while `window` exists (or, for 0, until a quit message),
// returning true with the first message dispatched after 100 ms. A quit message is posted
// again for the enclosing loop and ends the pump with false, as does the window going away.
// UI thread only: it re-enters the thread's window procedures.
bool PumpMessages(platform::WindowHandle window);

} // namespace Utils
