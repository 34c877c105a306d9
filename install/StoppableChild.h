#pragma once

#include "install/ChildProcess.h"

#include <memory>
#include <mutex>

// The child of a run, shared by the worker that runs it and any thread that wants it stopped.
// A stop asked for before the child exists reaches it as soon as it has started.
class StoppableChild {
public:
    // Owner's thread, before a run: forgets the last run's child and requests.
    void Reset();
    // Worker: the run's child has started.
    void Started(std::shared_ptr<ChildProcess> child);
    // Any thread: asks the child to stop, or with `force` ends it.
    void Stop(bool force);

private:
    enum class Request { None, Stop, End };

    std::mutex m_Mutex;
    std::shared_ptr<ChildProcess> m_Child; // guarded by m_Mutex
    Request m_Request = Request::None;     // guarded by m_Mutex
};
