#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// A thread that exists from Create() on but runs its body only after Resume().
// Create, Resume and Join are called by the owner's thread only.
class NativeThread {
public:
    NativeThread();
    ~NativeThread(); // joins
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;

    // False when the system refuses a new thread. The name, text in the system code page, is
    // shown by debuggers and process tools; Linux keeps its first 15 bytes, Windows all of it.
    bool Create(std::function<void()> body, const std::string& name);

    // Names the thread again (Create names it first with the name it was given).
    void SetName(const std::string& name);

    void Resume();

    // Waits for the body to end. A thread that was never resumed ends without running its body.
    void Join();

    bool IsCreated() const;
    std::uint32_t Id() const; // the system's thread id; 0 before Create

private:
    struct State;
    std::unique_ptr<State> m_State;
};

// The name the system shows for a thread, e.g. read back by tests.
std::string ThreadNameOf(std::uint32_t threadId);

} // namespace platform
