/*
 * Exercises RegistryStore on both platforms. Off Windows it keeps values in a JSON file below
 * XDG_CONFIG_HOME, which the fixture points at a temporary folder; the tests check how key paths
 * map to that file, how damaged files are handled and what an unusable folder does. On Windows it
 * works on the user's real registry, under a key named after the process that the fixture deletes
 * afterwards. On both platforms value names compare without case, missing values read as nullopt,
 * and bad paths or names are refused.
 */
#include "platform/RegistryStore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifndef _WIN32

constexpr const wchar_t* kKey = L"Software\\ValkoSoft\\Pelinora";

class RegistryStoreTest : public ::testing::Test {
protected:
    test::TempDir m_Dir;
    // Declared after m_Dir because members are built in declaration order and this one reads
    // m_Dir's path. It points the store's file at the temporary folder for the life of the test.
    test::ScopedEnv m_Config{L"XDG_CONFIG_HOME", m_Dir.Path()};
    std::wstring StoreFile() const { return m_Dir / L"ValkoSoft/Pelinora/registry.json"; }
};

TEST_F(RegistryStoreTest, KeyPathsMapToOneFileEachAndUnsafeOnesAreRefused)
{
    // kKey's parts after Software become folders, giving ValkoSoft/Pelinora/registry.json. A path
    // with .., a single part, an empty part or a forward slash maps to an empty string instead.
    EXPECT_EQ(platform::RegistryStore::FileOf(kKey), StoreFile());
    EXPECT_EQ(platform::RegistryStore::FileOf(L"Software\\..\\x"), L"");
    EXPECT_EQ(platform::RegistryStore::FileOf(L"Software"), L"");
    EXPECT_EQ(platform::RegistryStore::FileOf(L"A\\\\B"), L"");
    EXPECT_EQ(platform::RegistryStore::FileOf(L"A/B"), L"");
    EXPECT_FALSE(platform::RegistryStore::WriteString(L"Software\\..\\x", L"N", L"v"));
}

TEST_F(RegistryStoreTest, ValuesRoundTripWithNamesComparedWithoutCase)
{
    EXPECT_FALSE(platform::RegistryStore::ReadString(kKey, L"InstallPath")) << "no store yet";
    ASSERT_TRUE(platform::RegistryStore::WriteString(kKey, L"InstallPath", L"/opt/\u5B89\u88C5"));
    ASSERT_TRUE(platform::RegistryStore::WriteString(kKey, L"UnInstallEp", L"/opt/x/uninst.ep"));
    // Writing under another spelling replaces the existing value, so a read under a third spelling
    // sees the new value. The file check below shows the stored name keeps its first spelling.
    ASSERT_TRUE(platform::RegistryStore::WriteString(kKey, L"installpath", L"/opt/second"));
    EXPECT_EQ(platform::RegistryStore::ReadString(kKey, L"INSTALLPATH"), L"/opt/second");
    EXPECT_EQ(platform::RegistryStore::ReadString(kKey, L"UnInstallEp"), L"/opt/x/uninst.ep");
    EXPECT_FALSE(platform::RegistryStore::ReadString(kKey, L"Missing"));
    EXPECT_EQ(test::ReadFile(StoreFile()).find("installpath"), std::string::npos)
        << "the first spelling of a name is kept";
}

TEST_F(RegistryStoreTest, DamagedStoresReadAsMissingAndAreKeptAsideOnWrite)
{
    // Each content must read as missing: empty, not JSON, binary, a non-string value, an unknown
    // format number, text after the object, a repeated name, and 200000 nested brackets.
    const std::string damaged[] = {
        "",
        "not json",
        std::string("\x00\xFF\x10{", 4),
        R"({"format": 1, "values": {"InstallPath": 5}})",
        R"({"format": 2, "values": {}})",
        R"({"format": 1, "values": {"InstallPath": "a"}} trailing)",
        R"({"format": 1, "values": {"InstallPath": "a", "InstallPath": "b"}})",
        std::string(200000, '['),
    };
    for (const auto& content : damaged) {
        // Each row gets a fresh folder and variable, shadowing the fixture's, so no row sees the
        // store or the .damaged copy left by the row before.
        test::TempDir dir;
        test::ScopedEnv config(L"XDG_CONFIG_HOME", dir.Path());
        const std::wstring file = dir / L"ValkoSoft/Pelinora/registry.json";
        test::MakeFolder(dir / L"ValkoSoft/Pelinora");
        test::WriteFile(file, content);
        EXPECT_FALSE(platform::RegistryStore::ReadString(kKey, L"InstallPath"))
            << content.substr(0, 60);
        ASSERT_TRUE(platform::RegistryStore::WriteString(kKey, L"InstallPath", L"/opt/t"));
        EXPECT_EQ(platform::RegistryStore::ReadString(kKey, L"InstallPath"), L"/opt/t");
        // The write moved the damaged content into a .damaged file beside the store rather than
        // erasing it.
        EXPECT_EQ(test::ReadFile(file + L".damaged"), content) << "the damaged store is kept";
    }
}

TEST_F(RegistryStoreTest, AnUnusableConfigurationFolderFailsTheWriteCleanly)
{
    // A plain file sits where the ValkoSoft folder must go, so creating the folder fails. The
    // write returns false and the file is left unchanged.
    test::WriteFile(m_Dir / L"ValkoSoft", "a file where the folder should be");
    EXPECT_FALSE(platform::RegistryStore::WriteString(kKey, L"InstallPath", L"/opt/t"));
    EXPECT_FALSE(platform::RegistryStore::ReadString(kKey, L"InstallPath"));
    EXPECT_EQ(test::ReadFile(m_Dir / L"ValkoSoft"), "a file where the folder should be");
}

#else

// The real registry of the user, under a key of this run's own that goes with the test.
class RegistryStoreTest : public ::testing::Test {
protected:
    // Removes the test key and everything below it, whether or not the test passed.
    ~RegistryStoreTest() override { RegDeleteTreeW(HKEY_CURRENT_USER, m_Key.c_str()); }

    // Writes a value as another program might have.
    void WriteRaw(const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_Key.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    const std::wstring m_Key =
        L"Software\\ValkoSoft\\TovanelTest-" + std::to_wstring(GetCurrentProcessId());
};

TEST_F(RegistryStoreTest, ValuesRoundTripWithNamesComparedWithoutCase)
{
    using platform::RegistryStore;
    EXPECT_FALSE(RegistryStore::ReadString(m_Key, L"InstallPath")) << "no key yet";
    const std::wstring folder = L"C:\\Program Files\\\u5B89\u88C5 \U0001F600";
    ASSERT_TRUE(RegistryStore::WriteString(m_Key, L"InstallPath", folder));
    ASSERT_TRUE(RegistryStore::WriteString(m_Key, L"UnInstallEp", L""));
    EXPECT_EQ(RegistryStore::ReadString(m_Key, L"INSTALLPATH"), folder);
    EXPECT_EQ(RegistryStore::ReadString(m_Key, L"UnInstallEp"), L"");
    ASSERT_TRUE(RegistryStore::WriteString(m_Key, L"installpath", L"D:\\second"));
    EXPECT_EQ(RegistryStore::ReadString(m_Key, L"InstallPath"), L"D:\\second");
    EXPECT_FALSE(RegistryStore::ReadString(m_Key, L"Missing"));
    EXPECT_FALSE(RegistryStore::ReadString(m_Key + L"\\Deeper", L"InstallPath"));

    // A string value, as every reader of the key expects.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, m_Key.c_str(), 0, KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    DWORD type = 0;
    // Passing no buffer asks only for the value's type, which must be REG_SZ.
    EXPECT_EQ(RegQueryValueExW(key, L"InstallPath", nullptr, &type, nullptr, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
}

TEST_F(RegistryStoreTest, ValuesOtherProgramsWroteReadUpToTheirEndAndOnlyTextIsText)
{
    struct Case {
        const wchar_t* name;
        DWORD type;
        std::wstring data; // as stored, terminators included
        std::optional<std::wstring> read;
    };
    // The stored sizes include terminators, so Terminated is 5 characters: 4 of text plus a NUL.
    // The text types read up to their first NUL or the end of the data. The multi-string, binary
    // and DWORD values are not text and read as nullopt.
    const Case cases[] = {
        {L"Terminated", REG_SZ, std::wstring(L"C:\\a\0", 5), L"C:\\a"},
        {L"Bare", REG_SZ, L"C:\\b", L"C:\\b"},
        {L"Inner", REG_SZ, std::wstring(L"C:\\c\0junk\0", 10), L"C:\\c"},
        {L"Expandable", REG_EXPAND_SZ, std::wstring(L"%TEMP%\\d\0", 9), L"%TEMP%\\d"},
        {L"Lines", REG_MULTI_SZ, std::wstring(L"e\0\0", 3), std::nullopt},
        {L"Bytes", REG_BINARY, L"xy", std::nullopt},
    };
    for (const auto& c : cases)
        WriteRaw(c.name, c.type, c.data.data(),
                 static_cast<DWORD>(c.data.size() * sizeof(wchar_t)));
    const DWORD number = 7;
    WriteRaw(L"Number", REG_DWORD, &number, sizeof number);
    for (const auto& c : cases)
        EXPECT_EQ(platform::RegistryStore::ReadString(m_Key, c.name), c.read) << test::Utf8(c.name);
    EXPECT_FALSE(platform::RegistryStore::ReadString(m_Key, L"Number"));
}

TEST_F(RegistryStoreTest, KeyPathsAndNamesThatNameNoValueOfOursAreRefused)
{
    using platform::RegistryStore;
    // Refused paths are the empty path, a leading or trailing backslash, an empty part, and an
    // embedded NUL. Each one fails both to write and to read.
    for (const std::wstring& path : {std::wstring(), L"\\" + m_Key, m_Key + L"\\", m_Key + L"\\\\x",
                                     std::wstring(L"Software\0x", 10)}) {
        EXPECT_FALSE(RegistryStore::WriteString(path, L"InstallPath", L"v")) << test::Utf8(path);
        EXPECT_FALSE(RegistryStore::ReadString(path, L"InstallPath")) << test::Utf8(path);
    }
    for (const std::wstring& name : {std::wstring(), std::wstring(L"a\0b", 3)})
        EXPECT_FALSE(RegistryStore::WriteString(m_Key, name, L"v")) << test::Utf8(name);
    // The 16 bytes are default's 7 characters plus its terminator, at 2 bytes each. An empty name
    // must not reach this unnamed value.
    WriteRaw(nullptr, REG_SZ, L"default", 16); // the key's unnamed value is not one of ours
    EXPECT_FALSE(RegistryStore::ReadString(m_Key, L""));
}

#endif

} // namespace
