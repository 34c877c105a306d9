#include "platform/CrashHandler.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::atomic<CrashFilterFunction> g_Filter{nullptr};
std::atomic<bool> g_FilterRan{false};

// Runs the filter at most once, whichever of the two paths (signal, terminate) comes first.
void RunFilterOnce()
{
    if (g_FilterRan.exchange(true))
        return;
    if (const CrashFilterFunction filter = g_Filter.load())
        filter();
}

void OnCrashSignal(int signalNumber)
{
    RunFilterOnce();
    // Continue the search: the default action ends the process as it would have.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void OnTerminate()
{
    RunFilterOnce();
    std::abort();
}

} // namespace

void InstallCrashHandler(CrashFilterFunction filter)
{
    g_Filter.store(filter);

    // The handler must run even when the stack overflowed.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = OnCrashSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kCrashSignals)
        sigaction(signalNumber, &action, nullptr);

    std::set_terminate(OnTerminate);
}

} // namespace platform
