/*
 * Runs a body on a std::thread that starts suspended: Create waits until the new thread has
 * published its id, so Id is already valid when Create returns. The body runs only after Resume.
 * Join wakes the thread and cancels it first if it was never resumed, so its body never runs, then
 * joins and frees the shared state. The destructor calls Join. ThreadNameOf reads any thread's
 * name back from /proc.
 */
#include "platform/NativeThread.h"

#include "platform/CrashHandler.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace platform {

// The start latch: the new thread publishes its id, then waits until the owner resumes or
// joins it.
struct NativeThread::State {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t id = 0;
    bool idPublished = false;
    bool resumed = false;
    bool cancelled = false;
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
    // A raw pointer is enough: the heap State keeps its address when it moves into m_State, and
    // Join frees it only after the thread has ended.
    State* shared = state.get();
    try {
        state->thread = std::thread([shared, body = std::move(body)] {
            std::unique_lock lock(shared->mutex);
            shared->id = CurrentThreadId();
            shared->idPublished = true;
            shared->changed.notify_all();
            shared->changed.wait(lock, [shared] { return shared->resumed || shared->cancelled; });
            const bool run = shared->resumed;
            lock.unlock();
            if (run) {
                const AlternateSignalStack crashStack;
                body();
            }
        });
    } catch (const std::system_error&) {
        // Thread creation failed: `state` is freed with no thread attached, and the object stays
        // uncreated.
        return false;
    }
    {
        std::unique_lock lock(state->mutex);
        // Without this wait, Id could return 0 for a thread that already exists.
        state->changed.wait(lock, [&] { return state->idPublished; });
    }
    m_State = std::move(state);
    SetName(name);
    return true;
}

void NativeThread::SetName(const std::string& name)
{
    if (!m_State || !m_State->thread.joinable())
        return;
    // The system keeps 15 bytes; cut before a partial UTF-8 sequence.
    std::size_t length = std::min<std::size_t>(name.size(), 15);
    // Backs off over UTF-8 continuation bytes. For example, 14 ASCII bytes followed by a two-byte
    // character at bytes 14 and 15 give length 15, where name[15] is a continuation byte, so the
    // name is cut to the 14 ASCII bytes.
    while (length > 0 && length < name.size() &&
           (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    pthread_setname_np(m_State->thread.native_handle(), name.substr(0, length).c_str());
}

void NativeThread::Resume()
{
    if (!m_State)
        return;
    std::lock_guard lock(m_State->mutex);
    m_State->resumed = true;
    m_State->changed.notify_all();
}

void NativeThread::Join()
{
    if (!m_State)
        return;
    {
        std::lock_guard lock(m_State->mutex);
        // A thread that was never resumed leaves its wait with run false and ends without calling
        // the body.
        if (!m_State->resumed)
            m_State->cancelled = true;
        m_State->changed.notify_all();
    }
    if (m_State->thread.joinable())
        m_State->thread.join();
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
    // Reads at most 64 bytes; the trailing newline is dropped, and a failed read gives an empty
    // name.
    const auto bytes =
        ReadFileBytes(L"/proc/self/task/" + std::to_wstring(threadId) + L"/comm", 64);
    if (!bytes)
        return {};
    std::string name = *bytes;
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

} // namespace platform
