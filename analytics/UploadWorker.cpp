#include "analytics/UploadWorker.h"

#include "analytics/Sdk.h"
#include "platform/CrashHandler.h"

namespace usage_analytics {

UploadWorker::~UploadWorker()
{
    m_Pause.Cancel();
    if (m_Thread.joinable())
        m_Thread.join();
}

void UploadWorker::Start()
{
    if (m_Thread.joinable())
        return;
    m_Pause.Reset();
    m_Running = true;
    m_Thread = std::thread([this] {
        const platform::AlternateSignalStack crashStack;
        Run();
    });
}

bool UploadWorker::UploadIfPending()
{
    if (m_Pending > 0 && Sdk::HasInstance() && Sdk::Flush()) {
        m_Pending = 0;
        return true;
    }
    return false;
}

bool UploadWorker::Sleep()
{
    return m_Pause.Wait(std::chrono::milliseconds(m_IntervalMs.load()));
}

void UploadWorker::Run()
{
    while (!m_Pause.IsCancelled()) {
        UploadIfPending();
        if (!Sleep())
            break;
        UploadIfPending();
    }
    m_Running = false;
}

bool UploadWorker::UploadWithRetries()
{
    for (int attempt = 0; attempt < kImmediateTries; ++attempt) {
        if (Sdk::Flush()) {
            m_Pending = 0;
            return true;
        }
    }
    return false;
}

void UploadWorker::RequestUpload(bool immediate)
{
    if (immediate) {
        UploadWithRetries();
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(1));
    m_Pending += 1;
}

void UploadWorker::Shutdown()
{
    m_IntervalMs = 1;
    m_Pause.Cancel();
    // Waiting for the worker itself, not a bounded number of polls: the core must not go away
    // under an upload in progress (one upload lasts at most its 3-second timeout).
    if (m_Thread.joinable())
        m_Thread.join();
    if (m_Pending >= 1)
        UploadWithRetries();
    Sdk::Shutdown();
}

} // namespace usage_analytics
