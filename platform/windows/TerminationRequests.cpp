#include "platform/TerminationRequests.h"

#include <windows.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

// On Windows the requests come two ways: console control events (Ctrl+C, Ctrl+Break, the
// console closed, the session ending for a program without windows) on a thread the system
// makes, and WM_ENDSESSION for a program with windows, which the system sends to top-level
// windows only. A hidden top-level window on the object's own thread receives the latter, and
// the console handler passes its requests to the same thread, so that every call of
// `onRequest` is made there.
namespace platform {

namespace {

constexpr UINT kRequestMessage = WM_APP + 1; // wParam: the signal
constexpr wchar_t kWindowClass[] = L"TovanelTerminationRequests";

// A Ctrl+Break is what asks a console program of its own process group to stop (the polite
// stop of a child): the counterpart of SIGTERM.
int SignalOfConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
        return SIGTERM;
    default: // the console closed, a logoff, a shutdown
        return kSessionEndRequest;
    }
}

// What the window's thread shares with the console handler, which may still run when the
// object has gone.
struct Link {
    HWND window = nullptr;

    // Set when the object goes; a session-end request waits for it, since the system ends the
    // process as soon as such a request has been answered.
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false; // the window is made (or could not be)
    bool ending = false;

    void WaitUntilEnding()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return ending; });
    }
};

// What the window's thread works with.
struct Receiver {
    std::function<void(int)> onRequest;
    std::shared_ptr<Link> link = std::make_shared<Link>();
};

// The link of the one object there is, for the console handler.
std::mutex g_Lock;
std::shared_ptr<Link> g_Current;

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(g_Lock);
        link = g_Current;
    }
    if (!link || !PostMessageW(link->window, kRequestMessage,
                               static_cast<WPARAM>(SignalOfConsoleEvent(event)), 0))
        return FALSE; // the next handler, or the default action, takes it
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        link->WaitUntilEnding(); // the system's own time limit still applies
    return TRUE;
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The window's data and the creation parameters come as integers, as Windows passes them.
    auto* state = reinterpret_cast<Receiver*>( // NOLINT(performance-no-int-to-ptr)
        GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE: {
        const auto* create =
            reinterpret_cast<const CREATESTRUCTW*>(lParam); // NOLINT(performance-no-int-to-ptr)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        break;
    }
    case kRequestMessage:
        if (state != nullptr)
            state->onRequest(static_cast<int>(wParam));
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE; // the request comes with WM_ENDSESSION, once the session does end
    case WM_ENDSESSION:
        if (wParam != FALSE && state != nullptr) {
            state->onRequest(kSessionEndRequest);
            state->link->WaitUntilEnding();
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RunWindow(Receiver* state)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass); // fails harmlessly when an earlier object registered it
    // Top-level and never shown: a message-only window would not hear of the session's end.
    const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0,
                                        nullptr, nullptr, windowClass.hInstance, state);
    Link& link = *state->link;
    {
        std::lock_guard lock(link.mutex);
        link.window = window;
        link.ready = true;
    }
    link.changed.notify_all();
    if (window == nullptr)
        return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
}

} // namespace

struct TerminationRequests::State {
    Receiver receiver;
    std::thread thread;
};

TerminationRequests::TerminationRequests(std::function<void(int)> onRequest)
    : m_State(std::make_unique<State>())
{
    m_State->receiver.onRequest = std::move(onRequest);
    m_State->thread = std::thread(&RunWindow, &m_State->receiver);
    Link& link = *m_State->receiver.link;
    {
        std::unique_lock lock(link.mutex);
        link.changed.wait(lock, [&link] { return link.ready; });
    }
    if (link.window == nullptr)
        return; // no thread to hear requests on: they keep their default action
    {
        std::lock_guard lock(g_Lock);
        g_Current = m_State->receiver.link;
    }
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

TerminationRequests::~TerminationRequests()
{
    Link& link = *m_State->receiver.link;
    if (link.window != nullptr) {
        SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
        std::lock_guard lock(g_Lock);
        g_Current.reset();
    }
    {
        std::lock_guard lock(link.mutex);
        link.ending = true;
    }
    link.changed.notify_all();
    if (link.window != nullptr)
        PostMessageW(link.window, WM_CLOSE, 0, 0);
    m_State->thread.join();
}

} // namespace platform
