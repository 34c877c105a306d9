#include "platform/CrashHandler.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kAlternateStackBytes = std::size_t{64} * 1024;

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

    // The handler must run even when the main thread's stack overflowed.
    static AlternateSignalStack mainThreadStack;

    struct sigaction action {};
    action.sa_handler = OnCrashSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kCrashSignals)
        sigaction(signalNumber, &action, nullptr);

    std::set_terminate(OnTerminate);
}

AlternateSignalStack::AlternateSignalStack()
{
    const std::size_t size = std::max<std::size_t>(kAlternateStackBytes, SIGSTKSZ);
    m_Memory = std::malloc(size);
    if (!m_Memory)
        return; // no handler output on overflow then, but the thread runs
    stack_t stack{};
    stack.ss_sp = m_Memory;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0) {
        std::free(m_Memory);
        m_Memory = nullptr;
    }
}

AlternateSignalStack::~AlternateSignalStack()
{
    if (!m_Memory)
        return;
    stack_t disable{};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
    std::free(m_Memory);
}

} // namespace platform
