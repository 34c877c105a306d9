/*
 * Keeps the run's child and the strongest stop asked for under one mutex, so a stop that arrives
 * before Started is replayed on the child once it is handed over.
 */
#include "install/StoppableChild.h"

void StoppableChild::Reset()
{
    std::lock_guard lock(m_Mutex);
    m_Child.reset();
    m_Request = Request::None;
}

void StoppableChild::Started(std::shared_ptr<ChildProcess> child)
{
    std::lock_guard lock(m_Mutex);
    m_Child = std::move(child);
    if (m_Request != Request::None)
        m_Child->Stop(m_Request == Request::End);
}

void StoppableChild::Stop(bool force)
{
    std::lock_guard lock(m_Mutex);
    // A plain stop never weakens an earlier forced end.
    if (!force && m_Request == Request::End)
        return;
    m_Request = force ? Request::End : Request::Stop;
    if (m_Child)
        m_Child->Stop(force);
}
