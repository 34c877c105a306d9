// The user's registry moved aside for a test; apart from the test support, since on Windows it
// speaks to the system directly.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#endif

namespace test {

#ifdef _WIN32
ScopedUserRegistry::ScopedUserRegistry(const std::wstring&)
{
    static std::atomic<unsigned> counter{0};
    m_Key = L"Software\\ValkoSoft\\TovanelTestHive-" + std::to_wstring(GetCurrentProcessId()) +
            L"-" + std::to_wstring(counter++);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, m_Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        ADD_FAILURE() << "can't make the test's registry key";
        return;
    }
    EXPECT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, key), ERROR_SUCCESS);
    RegCloseKey(key);
}

ScopedUserRegistry::~ScopedUserRegistry()
{
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, m_Key.c_str());
}
#else
ScopedUserRegistry::ScopedUserRegistry(const std::wstring& folder)
{
    m_Config.emplace(L"XDG_CONFIG_HOME", folder);
}

ScopedUserRegistry::~ScopedUserRegistry() = default;
#endif

} // namespace test
