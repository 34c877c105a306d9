/*
 * Test fixtures for the file system, the environment and debug output: a temporary folder removed
 * at scope end, environment variables restored on destruction, per-user folders moved through
 * those variables, and a sink that collects debug output in a process-wide list. Wide paths go
 * through FsPath, which keeps them wide on Windows and encodes them as UTF-8 elsewhere.
 */
#include "support/TestSupport.h"

#include "platform/DebugOutput.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace test {

namespace {

std::filesystem::path FsPath(const std::wstring& path)
{
#ifdef _WIN32
    return std::filesystem::path(path); // wide: a narrow path would go through the ANSI code page
#else
    return std::filesystem::path(platform::EncodeUtf8(path));
#endif
}

// Shared by CaptureSink and DebugCapture, because the sink is a plain function and can carry no
// object.
std::mutex g_CaptureMutex;
std::vector<std::string> g_Captured;

void CaptureSink(std::string_view entry)
{
    std::lock_guard lock(g_CaptureMutex);
    g_Captured.emplace_back(entry);
}

} // namespace

std::string Utf8(std::wstring_view text)
{
    return platform::EncodeUtf8(text);
}

std::wstring Wide(std::string_view utf8)
{
    return platform::DecodeUtf8(utf8);
}

TempDir::TempDir()
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
#ifdef _WIN32
    const std::wstring parent = platform::TempFolder();
#else
    const std::wstring parent = L"/tmp/";
#endif
    // Process id, a per-process counter and a random number keep parallel test processes and
    // successive folders apart, for example /tmp/tovanel-test-4242-0-123 on Linux.
    const std::wstring base =
        parent + L"tovanel-test-" + std::to_wstring(platform::CurrentProcessId()) + L"-" +
        std::to_wstring(counter++) + L"-" + std::to_wstring(random() % 100000);
    std::filesystem::create_directories(FsPath(base));
    m_Path = base;
}

TempDir::~TempDir()
{
    // Error-code overloads keep the destructor from throwing; a folder that can't be read or
    // removed is left behind.
    std::error_code ignored;
    // Folders made read-only by a test must not keep their content from being removed.
    for (auto it = std::filesystem::recursive_directory_iterator(FsPath(m_Path), ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(FsPath(m_Path), ignored);
}

std::wstring TempDir::operator/(std::wstring_view name) const
{
    // Levels given with '/' take the system's own separator, as the installer's paths do.
    std::wstring path = m_Path + platform::kPathSeparator + std::wstring(name);
    // Only the part after m_Path is changed, so the folder's own path is left as it is; on Windows
    // the name a/b gives a\b below the folder.
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(m_Path.size()), path.end(), L'/',
                 platform::kPathSeparator);
    return path;
}

// The previous value is read in the initializer, before the body changes it, and the destructor
// writes it back or unsets the variable when there was none.
ScopedEnv::ScopedEnv(std::wstring name, std::optional<std::wstring> value)
    : m_Name(std::move(name))
    , m_Previous(platform::GetEnvironmentValue(m_Name))
{
    if (value)
        platform::SetEnvironmentValue(m_Name, *value);
    else
        platform::UnsetEnvironmentValue(m_Name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_Previous)
        platform::SetEnvironmentValue(m_Name, *m_Previous);
    else
        platform::UnsetEnvironmentValue(m_Name);
}

namespace {

const wchar_t* UserFolderVariable(UserFolder which)
{
    switch (which) {
#ifdef _WIN32
    case UserFolder::Data:
        return L"APPDATA";
    case UserFolder::State:
    case UserFolder::Cache:
        return L"LOCALAPPDATA";
    case UserFolder::Runtime:
        return L"TMP";
#else
    case UserFolder::Data:
        return L"XDG_DATA_HOME";
    case UserFolder::State:
        return L"XDG_STATE_HOME";
    case UserFolder::Cache:
        return L"XDG_CACHE_HOME";
    case UserFolder::Runtime:
        return L"XDG_RUNTIME_DIR";
#endif
    }
    // Reached only for a value outside the enum; an empty name is then passed on to ScopedEnv.
    return L"";
}

} // namespace

ScopedUserFolder::ScopedUserFolder(UserFolder which, std::wstring path)
    : m_Env(UserFolderVariable(which), std::move(path))
{
}

DebugCapture::DebugCapture()
{
    {
        std::lock_guard lock(g_CaptureMutex);
        // Entries from an earlier capture are dropped before the sink is installed.
        g_Captured.clear();
    }
    platform::SetDebugOutputSink(&CaptureSink);
}

DebugCapture::~DebugCapture()
{
    // Removing the sink stops capture; entries stay in the list until the next DebugCapture.
    platform::SetDebugOutputSink(nullptr);
}

std::vector<std::string> DebugCapture::Entries() const
{
    std::lock_guard lock(g_CaptureMutex);
    return g_Captured;
}

std::string DebugCapture::Joined() const
{
    std::string joined;
    for (const auto& entry : Entries())
        joined += entry;
    return joined;
}

std::string ReadFile(const std::wstring& path)
{
    std::ifstream file(FsPath(path), std::ios::binary);
    // A non-fatal check: an unreadable file yields an empty string and the test goes on.
    EXPECT_TRUE(file.good()) << "can't read " << Utf8(path);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void WriteFile(const std::wstring& path, std::string_view bytes)
{
    std::ofstream file(FsPath(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // ASSERT_TRUE in a void function returns from it, which ends only this function, not the test.
    ASSERT_TRUE(file.good()) << "can't write " << Utf8(path);
}

bool Exists(const std::wstring& path)
{
    std::error_code ignored;
    return std::filesystem::exists(FsPath(path), ignored);
}

std::vector<Json::Value> ReadJsonLines(const std::wstring& path)
{
    std::vector<Json::Value> values;
    std::istringstream lines(ReadFile(path));
    for (std::string line; std::getline(lines, line);) {
        Json::Value value;
        // Each line is parsed on its own, so a line holds exactly one value.
        std::istringstream(line) >> value;
        values.push_back(value);
    }
    return values;
}

void MakeFolder(const std::wstring& path)
{
    std::filesystem::create_directories(FsPath(path));
}

} // namespace test

// The font library keeps its configuration for the life of the process and never frees it;
// the leak checker is told so, and only about that library.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
