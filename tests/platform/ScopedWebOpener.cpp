/*
 * Copies the fake package into its own folder and writes a script beside it carrying the file to
 * note addresses in. It registers that copy as the http and https opener under a fresh
 * HKEY_CURRENT_USER key, which then replaces HKEY_CLASSES_ROOT for the process. The destructor
 * removes the override before deleting the key.
 */
#include "platform/ScopedWebOpener.h"

#include <windows.h>

#include <atomic>
#include <gtest/gtest.h>

namespace test {

ScopedWebOpener::ScopedWebOpener(const std::wstring& opened)
{
    const std::wstring program = m_Bin / L"opener.exe";
    const std::string fake = TOVANEL_FAKE_PACKAGE;
    if (!CopyFileW(Wide(fake).c_str(), program.c_str(), FALSE)) {
        ADD_FAILURE() << "can't copy " << fake;
        return;
    }
    WriteFile(program + L".script", "note " + Utf8(opened) + "\n");

    // The counter gives each object in the process a key of its own.
    static std::atomic<unsigned> counter{0};
    m_Key = L"Software\\ValkoSoft\\TovanelTestClasses-" + std::to_wstring(GetCurrentProcessId()) +
            L"-" + std::to_wstring(counter++);
    HKEY classes = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, m_Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &classes, nullptr) != ERROR_SUCCESS) {
        ADD_FAILURE() << "can't make the test's registry key";
        return;
    }
    const std::wstring command = L"\"" + program + L"\" \"%1\"";
    const auto bytes = [](const std::wstring& text) {
        // Registry string sizes are in bytes and include the terminator, so a 10-character text
        // gives 22.
        return static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    };
    for (const std::wstring scheme : {L"http", L"https"}) {
        EXPECT_EQ(
            RegSetKeyValueW(classes, scheme.c_str(), L"URL Protocol", REG_SZ, L"", sizeof(wchar_t)),
            ERROR_SUCCESS);
        EXPECT_EQ(RegSetKeyValueW(classes, (scheme + L"\\shell\\open\\command").c_str(), nullptr,
                                  REG_SZ, command.c_str(), bytes(command)),
                  ERROR_SUCCESS);
    }
    EXPECT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, classes), ERROR_SUCCESS);
    RegCloseKey(classes);
}

ScopedWebOpener::~ScopedWebOpener()
{
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    // If the constructor returned before building m_Key, the key is empty and there is nothing to
    // delete.
    if (!m_Key.empty())
        RegDeleteTreeW(HKEY_CURRENT_USER, m_Key.c_str());
}

} // namespace test
