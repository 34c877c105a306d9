#include "platform/RegistryStore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr const wchar_t* kKey = L"Software\\ValkoSoft\\Pelinora";

class RegistryStoreTest : public ::testing::Test {
protected:
    test::TempDir m_Dir;
    test::ScopedEnv m_Config{L"XDG_CONFIG_HOME", m_Dir.Path()};
    std::wstring StoreFile() const { return m_Dir / L"ValkoSoft/Pelinora/registry.json"; }
};

TEST_F(RegistryStoreTest, KeyPathsMapToOneFileEachAndUnsafeOnesAreRefused)
{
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
    ASSERT_TRUE(platform::RegistryStore::WriteString(kKey, L"installpath", L"/opt/second"));
    EXPECT_EQ(platform::RegistryStore::ReadString(kKey, L"INSTALLPATH"), L"/opt/second");
    EXPECT_EQ(platform::RegistryStore::ReadString(kKey, L"UnInstallEp"), L"/opt/x/uninst.ep");
    EXPECT_FALSE(platform::RegistryStore::ReadString(kKey, L"Missing"));
    EXPECT_EQ(test::ReadFile(StoreFile()).find("installpath"), std::string::npos)
        << "the first spelling of a name is kept";
}

TEST_F(RegistryStoreTest, DamagedStoresReadAsMissingAndAreKeptAsideOnWrite)
{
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
        test::TempDir dir;
        test::ScopedEnv config(L"XDG_CONFIG_HOME", dir.Path());
        const std::wstring file = dir / L"ValkoSoft/Pelinora/registry.json";
        test::MakeFolder(dir / L"ValkoSoft/Pelinora");
        test::WriteFile(file, content);
        EXPECT_FALSE(platform::RegistryStore::ReadString(kKey, L"InstallPath"))
            << content.substr(0, 60);
        ASSERT_TRUE(platform::RegistryStore::WriteString(kKey, L"InstallPath", L"/opt/t"));
        EXPECT_EQ(platform::RegistryStore::ReadString(kKey, L"InstallPath"), L"/opt/t");
        EXPECT_EQ(test::ReadFile(file + L".damaged"), content) << "the damaged store is kept";
    }
}

TEST_F(RegistryStoreTest, AnUnusableConfigurationFolderFailsTheWriteCleanly)
{
    test::WriteFile(m_Dir / L"ValkoSoft", "a file where the folder should be");
    EXPECT_FALSE(platform::RegistryStore::WriteString(kKey, L"InstallPath", L"/opt/t"));
    EXPECT_FALSE(platform::RegistryStore::ReadString(kKey, L"InstallPath"));
    EXPECT_EQ(test::ReadFile(m_Dir / L"ValkoSoft"), "a file where the folder should be");
}

} // namespace
