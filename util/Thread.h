#pragma once

#include "platform/NativeThread.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Utils {

// A named worker thread. It exists from construction on but runs its callback only after the
// owner calls Resume(); destroying it waits for the thread. Construction, Resume, Join and
// destruction happen on the owner's thread.
class Thread {
public:
    using Callback = std::function<void(void*)>;

    Thread(Callback callback, void* argument, std::wstring name);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void Resume();

    // Waits without a time limit for the callback to return. A thread that was never resumed
    // ends without running its callback, so a join can't wait forever.
    void Join();

    // False when the system refused the thread; the work then never runs.
    bool IsValid() const { return m_Native.IsCreated(); }

    // The system's thread id; all bits set once joined, or when creation failed.
    std::uint32_t GetThreadId() const { return m_ThreadId; }
    const std::wstring& GetName() const { return m_Name; }

    // The name announced to debuggers: the given name, or "t" and the thread id when empty.
    static std::string DebugName(const std::wstring& name, std::uint32_t threadId);

private:
    static void CallBack(Thread* self);

    std::uint32_t m_ThreadId = 0xFFFFFFFF;
    Callback m_Callback;
    void* m_Argument;
    std::wstring m_Name;
    platform::NativeThread m_Native;
};

} // namespace Utils
