#pragma once

// Internal to the Linux backend: how the message loop and the accessibility service share the
// UI thread.
namespace platform::linux_backend {

// Wakes the UI thread's wait for messages (any thread).
void WakeMessageLoop();

// Runs what the accessibility service has ready for the UI thread: its connections' input and
// timers, then the clients' requests. Nothing while accessibility is off. Called by the loop
// before it looks at its queue.
void ServeAccessibility();
// Before the loop waits up to `timeoutMs` (-1: without limit): the limit the service's timers
// allow, and a wake-up arranged for when its connections have input. FinishAccessibilityWait
// follows every call once the wait is over.
int PrepareAccessibilityWait(int timeoutMs);
void FinishAccessibilityWait();

} // namespace platform::linux_backend
