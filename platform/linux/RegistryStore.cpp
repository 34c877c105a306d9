/*
 * Keeps registry-style string values in one JSON file per key path under the user's config folder.
 * FileOf turns a backslash key path into that file's path. ReadString and WriteString parse the
 * file through ParseStore and match value names without regard to case through StoredNameOf. Both
 * hold one process-wide mutex for the whole read, or for the whole read-modify-write. Before
 * writing over a damaged store, WriteString first saves a copy with SetAside and then builds a
 * fresh store.
 */
#include "platform/RegistryStore.h"

#include "platform/common/NameCompare.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"

#include <json/json.h>
#include <memory>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

// Largest store file read: 4 << 20 = 4,194,304 bytes, that is 4 MiB.
constexpr std::size_t kMaxStoreBytes = 4u << 20;
constexpr int kStoreFormat = 1;

// Store file layout:
//   {"format": 1, "values": {"InstallPath": "...", "UnInstallEp": "..."}}
// Anything else (not JSON, another format, a value that is not a string, duplicate names) is
// a damaged store.
std::optional<Json::Value> ParseStore(const std::string& bytes)
{
    Json::CharReaderBuilder builder;
    // Strict mode rejects comments, trailing text and duplicate keys. The stack limit bounds
    // nesting depth, so a deeply nested file fails instead of recursing without end.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["stackLimit"] = 32;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // Invalid UTF-8 counts as damage, so every stored name and value is valid UTF-8 before
    // DecodeUtf8 sees it.
    if (!IsValidUtf8(bytes))
        return std::nullopt;
    try {
        if (!reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &errors))
            return std::nullopt;
    } catch (const Json::Exception&) {
        return std::nullopt; // nesting beyond the stack limit
    }
    if (!root.isObject() || !root["format"].isInt() || root["format"].asInt() != kStoreFormat ||
        !root["values"].isObject())
        return std::nullopt;
    // Other top-level members are left alone. Only the values must all be strings, so asString
    // never has to convert.
    for (const auto& name : root["values"].getMemberNames())
        if (!root["values"][name].isString())
            return std::nullopt;
    return root;
}

// The stored spelling of a value name that matches `name` without case.
std::optional<std::string> StoredNameOf(const Json::Value& values, std::wstring_view name)
{
    // A linear scan in which the first case-insensitive match wins; "installpath" finds a stored
    // "InstallPath".
    for (const auto& stored : values.getMemberNames())
        if (EqualNamesIgnoringCase(DecodeUtf8(stored), name))
            return stored;
    return std::nullopt;
}

std::mutex& StoreMutex()
{
    // One lock for every store of this process; it orders threads only, not other processes.
    static std::mutex mutex;
    return mutex;
}

bool CreateFolders(const std::wstring& folder)
{
    // Recurses parent first until it reaches an existing directory or an empty path. If
    // MakeDirectory loses a race to another creator, the call still succeeds because the folder
    // then exists.
    if (folder.empty() || IsDirectory(folder))
        return true;
    if (!CreateFolders(FolderOf(folder)))
        return false;
    return MakeDirectory(folder) || IsDirectory(folder);
}

// Moves a damaged store out of the way under a name no earlier damaged copy uses.
bool SetAside(const std::wstring& file, const std::string& bytes)
{
    // Tries "registry.json.damaged", then ".damaged1", ".damaged2" and so on. Only a copy is
    // written; the damaged original stays for the caller to overwrite.
    std::wstring target = file + L".damaged";
    for (int n = 1; PathExists(target); ++n)
        target = file + L".damaged" + std::to_wstring(n);
    return WriteFileAtomically(target, bytes);
}

} // namespace

std::wstring RegistryStore::FileOf(std::wstring_view keyPath)
{
    const std::wstring base = UserConfigFolder();
    if (base.empty())
        return {};
    // "Software\ValkoSoft\Pelinora" -> <config>/ValkoSoft/Pelinora/registry.json
    std::wstring folder = base;
    bool first = true;
    // Each backslash-separated part becomes one folder. An empty part (from a doubled or trailing
    // backslash), ".", "..", or a part containing '/' rejects the whole path, which keeps the
    // result below the config folder.
    while (!keyPath.empty()) {
        const std::size_t end = keyPath.find(L'\\');
        const std::wstring_view part = keyPath.substr(0, end);
        keyPath.remove_prefix(end == std::wstring_view::npos ? keyPath.size() : end + 1);
        if (part.empty() || part == L"." || part == L".." ||
            part.find(L'/') != std::wstring_view::npos)
            return {};
        // Only a leading "Software" is dropped: "Software\A\B" gives <config>/A/B/registry.json,
        // while "A\Software" keeps both parts.
        if (first && EqualNamesIgnoringCase(part, L"Software")) {
            first = false;
            continue;
        }
        first = false;
        folder += kPathSeparator;
        folder += part;
    }
    // A path of nothing but "Software" would name the config folder itself, so it gets no file.
    if (folder == base)
        return {};
    return folder + kPathSeparator + L"registry.json";
}

std::optional<std::wstring> RegistryStore::ReadString(std::wstring_view keyPath,
                                                      std::wstring_view name)
{
    const std::wstring file = FileOf(keyPath);
    if (file.empty())
        return std::nullopt;
    std::lock_guard lock(StoreMutex());
    // A missing, unreadable or damaged file gives nullopt, just as a missing name does; reading
    // never repairs the store.
    const auto bytes = ReadFileBytes(file, kMaxStoreBytes);
    if (!bytes)
        return std::nullopt;
    const auto root = ParseStore(*bytes);
    if (!root)
        return std::nullopt;
    const auto stored = StoredNameOf((*root)["values"], name);
    if (!stored)
        return std::nullopt;
    return DecodeUtf8((*root)["values"][*stored].asString());
}

bool RegistryStore::WriteString(std::wstring_view keyPath, std::wstring_view name,
                                std::wstring_view value)
{
    const std::wstring file = FileOf(keyPath);
    if (file.empty() || name.empty())
        return false;
    std::lock_guard lock(StoreMutex());
    if (!CreateFolders(FolderOf(file)))
        return false;

    Json::Value root(Json::objectValue);
    // A file that exists but can't be read makes the write fail. A file that reads but doesn't
    // parse is copied aside and replaced by a fresh store holding just this value.
    if (PathExists(file)) {
        const auto bytes = ReadFileBytes(file, kMaxStoreBytes);
        const auto parsed = bytes ? ParseStore(*bytes) : std::nullopt;
        if (parsed) {
            root = *parsed;
        } else if (!bytes || !SetAside(file, *bytes)) {
            return false;
        }
    }
    // Set on every write, so that a fresh root also carries the format ParseStore demands.
    root["format"] = kStoreFormat;
    if (!root.isMember("values"))
        root["values"] = Json::Value(Json::objectValue);
    Json::Value& values = root["values"];
    // An existing name keeps its stored spelling, so "installpath" overwrites "InstallPath"
    // instead of adding a second name that differs only in case.
    const std::string storedName = StoredNameOf(values, name).value_or(EncodeUtf8(name));
    values[storedName] = EncodeUtf8(value);

    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writer["emitUTF8"] = true;
    return WriteFileAtomically(file, Json::writeString(writer, root) + "\n");
}

} // namespace platform
