#pragma once

#include <json/json.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::wstring& Path() const { return m_Path; }
    std::wstring operator/(std::wstring_view name) const;

private:
    std::wstring m_Path;
};

// Sets (or with nullopt unsets) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::wstring name, std::optional<std::wstring> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::wstring m_Name;
    std::optional<std::wstring> m_Previous;
};

// The per-user places the installer keeps files in, moved for the life of the object: by the
// XDG variables on Linux, by APPDATA, LOCALAPPDATA and TMP on Windows (where the cache is the
// machine-local folder too).
enum class UserFolder {
    Data,    // the user's data: install settings, analytics settings
    State,   // machine-local state: the log, the analytics queue
    Cache,   // data that may be lost: kept part files
    Runtime, // the parent of the private temporary folder (on Windows the temporary folder)
};
class ScopedUserFolder {
public:
    ScopedUserFolder(UserFolder which, std::wstring path);

private:
    ScopedEnv m_Env;
};

// The user's registry, where the installation records go, moved to a place of the test's own
// for the life of the object: on Linux the store's file below `folder`; on Windows the user's
// hive seen through a key of this process's own, removed at the end.
class ScopedUserRegistry {
public:
    explicit ScopedUserRegistry(const std::wstring& folder);
    ~ScopedUserRegistry();
    ScopedUserRegistry(const ScopedUserRegistry&) = delete;
    ScopedUserRegistry& operator=(const ScopedUserRegistry&) = delete;

private:
    std::optional<ScopedEnv> m_Config;
    std::wstring m_Key;
};

// Captures the debugger-output channel for the life of the object.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::string> Entries() const;
    std::string Joined() const;
};

// Whole files as bytes; paths are wide and may hold any text.
std::string ReadFile(const std::wstring& path);
void WriteFile(const std::wstring& path, std::string_view bytes);
bool Exists(const std::wstring& path);
void MakeFolder(const std::wstring& path);

std::string Utf8(std::wstring_view text);
std::wstring Wide(std::string_view utf8);

// A file of one JSON value per line (the analytics staging file), parsed line by line.
std::vector<Json::Value> ReadJsonLines(const std::wstring& path);

} // namespace test
