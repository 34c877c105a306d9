/*
 * Acquire tries the named lock once, unless already held, and records the result; Release gives it
 * up.
 */
#include "app/SingleInstanceGuard.h"

SingleInstanceGuard::SingleInstanceGuard(std::wstring name)
    : m_Name(std::move(name))
{
}

void SingleInstanceGuard::Acquire()
{
    if (IsHeld())
        return;
    m_Last = m_Mutex.TryAcquire(ObjectName());
}

void SingleInstanceGuard::Release()
{
    m_Mutex.Release();
}
