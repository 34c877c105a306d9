#pragma once

#include "install/ChildProcess.h"
#include "install/StatusOutput.h"

#include <memory>
#include <mutex>
#include <optional>

// The child of a run, shared by the worker that runs it and any thread that wants it stopped.
// A stop asked for before the child exists reaches it as soon as it has started.
class StoppableChild {
public:
    // Worker: starts `program` with the command line, hands each decoded chunk of its status
    // output to `parse` until the output ends, and waits for the child. The signal that ended
    // it (0 when it exited by itself), or nothing when it could not start.
    template <typename Parse>
    std::optional<int> Run(const std::wstring& program, const std::wstring& commandLine,
                           unsigned& codePage, Parse parse);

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

template <typename Parse>
std::optional<int> StoppableChild::Run(const std::wstring& program, const std::wstring& commandLine,
                                       unsigned& codePage, Parse parse)
{
    auto child = std::make_shared<ChildProcess>();
    try {
        child->Launch(program, commandLine);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    Started(child);
    // The output is read to its end, also after a decisive line, so that nothing the child
    // writes before it exits is missed and a chatty child never blocks on a full pipe.
    status_output::ReadToEnd(*child, codePage, parse);
    child->WaitForEnd();
    return child->EndingSignal();
}
