#include "platform/NativeThread.h"

#include "platform/CodePage.h"
#include "platform/CrashHandler.h"
#include "platform/windows/Backend.h"

#include <windows.h>

#include <atomic>
#include <process.h>

namespace platform {

namespace {

// What the new thread reads: its body, and whether it is to end without running it.
struct Start {
    std::function<void()> body;
    std::atomic<bool> cancelled{false};
};

unsigned __stdcall ThreadStart(void* parameter)
{
    auto* start = static_cast<Start*>(parameter);
    if (!start->cancelled.load()) {
        const AlternateSignalStack crashStack;
        start->body();
    }
    return 0;
}

using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// Thread descriptions came with Windows 10 1607; older systems (and some Wine versions) lack
// them, and the thread keeps no name there.
template <typename Function>
Function SystemFunction(const char* name)
{
    for (const wchar_t* library : {L"kernel32.dll", L"kernelbase.dll"})
        if (const HMODULE module = GetModuleHandleW(library))
            if (FARPROC found = GetProcAddress(module, name))
                return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
    return nullptr;
}

} // namespace

// The thread is created suspended, so the system itself holds it until Resume; Join of a thread
// never resumed lets it go with `cancelled` set, and its body is skipped.
struct NativeThread::State {
    Start start;
    windows_backend::ScopedHandle handle;
    std::uint32_t id = 0;
    bool resumed = false;
};

NativeThread::NativeThread() = default;

NativeThread::~NativeThread()
{
    Join();
}

bool NativeThread::Create(std::function<void()> body, const std::string& name)
{
    if (m_State)
        return false;
    auto state = std::make_unique<State>();
    state->start.body = std::move(body);
    unsigned id = 0;
    // Through the C runtime, which then sets up its own per-thread data for the body.
    const auto handle =
        _beginthreadex(nullptr, 0, &ThreadStart, &state->start, CREATE_SUSPENDED, &id);
    if (handle == 0)
        return false;
    // The C runtime hands the thread's handle over as an integer.
    state->handle.Reset(reinterpret_cast<HANDLE>(handle)); // NOLINT(performance-no-int-to-ptr)
    state->id = id;
    m_State = std::move(state);
    SetName(name);
    return true;
}

void NativeThread::SetName(const std::string& name)
{
    static const auto setDescription = SystemFunction<SetDescription>("SetThreadDescription");
    if (!m_State || !setDescription)
        return;
    // Names are text in the system code page, as the rest of the narrow text of the system.
    const std::wstring wide = MultiByteToWide(name, kCodePageSystem).value_or(std::wstring());
    setDescription(m_State->handle.Get(), wide.c_str());
}

void NativeThread::Resume()
{
    if (!m_State || m_State->resumed)
        return;
    m_State->resumed = true;
    ResumeThread(m_State->handle.Get());
}

void NativeThread::Join()
{
    if (!m_State)
        return;
    if (!m_State->resumed) {
        m_State->start.cancelled.store(true);
        ResumeThread(m_State->handle.Get());
    }
    WaitForSingleObject(m_State->handle.Get(), INFINITE);
    m_State.reset();
}

bool NativeThread::IsCreated() const
{
    return m_State != nullptr;
}

std::uint32_t NativeThread::Id() const
{
    return m_State ? m_State->id : 0;
}

std::string ThreadNameOf(std::uint32_t threadId)
{
    static const auto getDescription = SystemFunction<GetDescription>("GetThreadDescription");
    if (!getDescription)
        return {};
    const windows_backend::ScopedHandle thread(
        OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId));
    wchar_t* description = nullptr;
    if (!thread.IsValid() || FAILED(getDescription(thread.Get(), &description)) || !description)
        return {};
    const std::wstring name = description;
    LocalFree(description);
    return WideToMultiByte(name, kCodePageSystem).value_or(std::string());
}

} // namespace platform
