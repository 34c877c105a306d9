#pragma once

#include "platform/SingleInstanceLock.h"

#include <string>

// Keeps a second installer from running: the first process to acquire the guard holds it
// until it releases it or ends.
class SingleInstanceGuard {
public:
    explicit SingleInstanceGuard(std::wstring name = L"Installer_Pelinora");

    void Acquire();
    void Release();
    bool IsHeld() const { return m_Mutex.IsHeld(); }
    // After a failed Acquire: another installer holds the guard (rather than no place for it).
    bool IsHeldByAnother() const
    {
        return m_Last == platform::SingleInstanceLock::Result::HeldByAnother;
    }

    // The system-wide object name: the fixed prefix directly followed by the guard's name.
    std::wstring ObjectName() const { return L"D1A547DB89C0BC61_" + m_Name; }

private:
    std::wstring m_Name;
    platform::SingleInstanceLock m_Mutex;
    platform::SingleInstanceLock::Result m_Last = platform::SingleInstanceLock::Result::Unavailable;
};
