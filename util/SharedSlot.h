#pragma once

#include <memory>
#include <mutex>

// A shared object that its owner replaces and any thread reads: every read takes a reference
// of its own, so a replaced object lives until its last reader lets go. A mutex guards the
// pointer (rather than std::atomic<std::shared_ptr>, whose lock ThreadSanitizer cannot see);
// it is held only to copy the pointer, never while the object is used.
template <typename T>
class SharedSlot {
public:
    std::shared_ptr<T> Load() const
    {
        std::lock_guard lock(m_Mutex);
        return m_Value;
    }

    // The previous object, released outside the lock by the caller.
    std::shared_ptr<T> Exchange(std::shared_ptr<T> value)
    {
        std::lock_guard lock(m_Mutex);
        m_Value.swap(value);
        return value;
    }

    void Store(std::shared_ptr<T> value) { Exchange(std::move(value)); }

private:
    mutable std::mutex m_Mutex;
    std::shared_ptr<T> m_Value;
};
