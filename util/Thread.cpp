/*
 * Wraps a platform thread whose body logs a begin line, runs the stored callback with its
 * argument, then logs an end line. The debug name is set only after creation, since an unnamed
 * thread is named by its id.
 */
#include "util/Thread.h"

#include "platform/CodePage.h"
#include "util/Log.h"
#include "util/TextConversion.h"

namespace Utils {

Thread::Thread(Callback callback, void* argument, std::wstring name)
    : m_Callback(std::move(callback))
    , m_Argument(argument)
    , m_Name(std::move(name))
{
    // The lambda captures this, so the Thread must outlive the native thread, which the
    // destructor's Join ensures; on failure no id or name is set.
    if (!m_Native.Create([this] { CallBack(this); }, std::string()))
        return;
    m_ThreadId = m_Native.Id();
    m_Native.SetName(DebugName(m_Name, m_ThreadId));
}

Thread::~Thread()
{
    Join();
}

void Thread::Resume()
{
    m_Native.Resume();
}

void Thread::Join()
{
    if (!m_Native.IsCreated())
        return;
    m_Native.Join();
    m_ThreadId = 0xFFFFFFFF;
}

std::string Thread::DebugName(const std::wstring& name, std::uint32_t threadId)
{
    // Thread id 4242 with an empty name gives "t4242".
    if (name.empty())
        return "t" + std::to_string(threadId);
    return ToNarrow(name, platform::kCodePageSystem);
}

void Thread::CallBack(Thread* self)
{
    LogLine(L"THREAD BEGIN");
    if (self->m_Callback)
        self->m_Callback(self->m_Argument);
    LogLine(L"THREAD END");
}

} // namespace Utils
