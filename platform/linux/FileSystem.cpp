/*
 * POSIX implementations of the platform file-system and standard-folder functions. Each function
 * converts wide paths with ToNative and FromNative at the call. Descriptors are held by a small
 * owner that closes them on every return path, and writes loop until all bytes are out. Copies and
 * atomic writes create fresh files with O_NOFOLLOW or O_EXCL and remove their partial output on
 * failure. Private folders are checked for owner and write bits. Standard folders come from the
 * XDG variables, HOME, TMPDIR or the password database.
 */
#include "platform/FileSystem.h"

#include "platform/Environment.h"
#include "platform/linux/NativeText.h"
#include "platform/Random.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

using linux_backend::FromNative;
using linux_backend::ToNative;

namespace {

// Owns one descriptor and closes it on destruction when it is non-negative. Copying is deleted so
// that no descriptor is closed twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor)
        : m_Descriptor(descriptor)
    {
    }
    ~FileDescriptor()
    {
        if (m_Descriptor >= 0)
            close(m_Descriptor);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_Descriptor; }
    // Hands the descriptor to the caller and leaves -1 behind, so the destructor no longer closes
    // it.
    int Release()
    {
        const int descriptor = m_Descriptor;
        m_Descriptor = -1;
        return descriptor;
    }

private:
    int m_Descriptor;
};

// write may take fewer bytes than offered, so the loop advances by what was taken. For example,
// with 100 bytes and a first write of 60, the remaining 40 are sent next. EINTR is retried; any
// other error fails.
bool WriteAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::wstring XdgFolder(const wchar_t* variable, const wchar_t* homeRelative)
{
    // A relative or empty value is ignored. With XDG_CONFIG_HOME unset and HOME=/home/u, the
    // result is "/home/u/.config"; with no home at all, the result is empty rather than a relative
    // path.
    if (auto value = GetEnvironmentValue(variable);
        value && !value->empty() && value->front() == L'/')
        return *value;
    const std::wstring home = HomeFolder();
    if (home.empty())
        return {};
    return home + homeRelative;
}

// At least one character is kept, so "/" stays "/" while "/tmp//" becomes "/tmp".
std::wstring TrimTrailingSeparators(std::wstring path)
{
    while (path.size() > 1 && path.back() == kPathSeparator)
        path.pop_back();
    return path;
}

} // namespace

// stat follows links, so a dangling link counts as missing; an empty path is false without any
// call.
bool PathExists(const std::wstring& path)
{
    struct stat info {};
    return !path.empty() && stat(ToNative(path).c_str(), &info) == 0;
}

bool IsDirectory(const std::wstring& path)
{
    struct stat info {};
    return !path.empty() && stat(ToNative(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::wstring& path)
{
    struct stat info {};
    return !path.empty() && stat(ToNative(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder gets 0755 less the umask. errno is handed back so that callers can tell EEXIST from a
// real failure.
bool MakeDirectory(const std::wstring& path, int* error)
{
    if (mkdir(ToNative(path).c_str(), 0755) == 0)
        return true;
    if (error)
        *error = errno;
    return false;
}

bool RemoveFile(const std::wstring& path)
{
    return unlink(ToNative(path).c_str()) == 0;
}

bool CreateEmptyFile(const std::wstring& path)
{
    // An existing file is emptied, and the open fails when the final component is a symbolic link.
    FileDescriptor file(
        open(ToNative(path).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    return file.Get() >= 0;
}

bool RenameFile(const std::wstring& from, const std::wstring& to)
{
    return rename(ToNative(from).c_str(), ToNative(to).c_str()) == 0;
}

namespace {

// Succeeds only when read reaches end of file (returns 0). A read error or a failed write ends the
// copy with false.
bool CopyBytes(int from, int to)
{
    char chunk[65536];
    while (true) {
        const ssize_t got = read(from, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        if (!WriteAll(to, std::string_view(chunk, static_cast<std::size_t>(got))))
            return false;
    }
}

// Copies the regular file `from` into a new file at `to` (whatever stood there is removed
// first: a running program's file can be replaced, not rewritten), opened with `flags`, then
// given `mode`, or the source's permission bits when `mode` is negative.
bool CopyInto(const std::wstring& from, const std::wstring& to, int flags, int mode)
{
    FileDescriptor source(open(ToNative(from).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (source.Get() < 0 || fstat(source.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits; a source mode of
    // 0100755 gives 0755.
    const mode_t bits = mode < 0 ? info.st_mode & 07777 : static_cast<mode_t>(mode);
    const std::string target = ToNative(to);
    // A failed unlink is ignored. If the entry remains, the O_EXCL open then fails, while the
    // O_TRUNC open rewrites it in place.
    unlink(target.c_str());
    FileDescriptor copy(
        open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | flags, bits));
    if (copy.Get() < 0)
        return false;
    // The process's umask may have taken bits away.
    if (!CopyBytes(source.Get(), copy.Get()) || fchmod(copy.Get(), bits) != 0) {
        // The partial copy is removed so that no truncated file is left at `to`.
        unlink(target.c_str());
        return false;
    }
    return true;
}

} // namespace

bool CopyFileReplacing(const std::wstring& from, const std::wstring& to)
{
    // The copy keeps the source's permission bits.
    return CopyInto(from, to, O_TRUNC, -1);
}

bool CopyFileExclusively(const std::wstring& from, const std::wstring& to)
{
    // Created exclusively: nobody can hand us a file (or a link) of theirs to fill.
    return CopyInto(from, to, O_EXCL, 0700);
}

// Accepts a folder it has just created or one already there. The folder is opened with O_NOFOLLOW,
// so a link in its place is rejected, and fstat and fchmod work on that same open folder. For
// example, one of our own folders at 0755 is tightened to 0700, while one at 0775 is refused.
bool EnsurePrivateFolder(const std::wstring& path)
{
    const std::string native = ToNative(path);
    if (mkdir(native.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    FileDescriptor folder(open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (folder.Get() < 0 || fstat(folder.Get(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    return (info.st_mode & 07777) == 0700 || fchmod(folder.Get(), 0700) == 0;
}

// The folder must be owned by us or by root, and either be unwritable by group and others or carry
// the sticky bit, as /tmp's 1777 does.
bool IsSafeParentFolder(const std::wstring& path)
{
    struct stat info {};
    if (stat(ToNative(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid != geteuid() && info.st_uid != 0)
        return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0;
}

// mkdtemp fills the six X's with random characters. For example, parent "/tmp" and prefix "inst-"
// give something like "/tmp/inst-a1B2c3". Failure returns an empty string.
std::wstring MakeFreshPrivateFolder(const std::wstring& parent, const std::wstring& prefix)
{
    std::wstring base = parent;
    if (base.empty() || base.back() != kPathSeparator)
        base.push_back(kPathSeparator);
    std::string pattern = ToNative(base + prefix) + "XXXXXX";
    if (!mkdtemp(pattern.data())) // mode 0700, never an existing entry
        return {};
    return FromNative(pattern);
}

bool IsWritableFolder(const std::wstring& path)
{
    // The check uses the effective ids (AT_EACCESS), and needs both write and search permission to
    // create entries.
    return IsDirectory(path) &&
           faccessat(AT_FDCWD, ToNative(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::wstring CurrentFolder()
{
    // A working folder longer than PATH_MAX makes getcwd fail, and the result is then empty.
    std::vector<char> buffer(PATH_MAX + 1);
    if (!getcwd(buffer.data(), buffer.size()))
        return {};
    return FromNative(buffer.data());
}

// Works on the text alone, resolving no links. With a working folder of "/home/u", "x/../y" gives
// "/home/u/y"; "/a/./b/../c//" gives "/a/c"; and ".." above the root stays at "/".
std::wstring AbsolutePath(const std::wstring& path)
{
    const std::wstring joined =
        !path.empty() && path.front() == kPathSeparator ? path : CurrentFolder() + L"/" + path;
    std::vector<std::wstring> levels;
    std::size_t start = 0;
    // Using <= lets the piece after the last separator be handled; start then passes the size and
    // the loop ends.
    while (start <= joined.size()) {
        std::size_t end = joined.find(kPathSeparator, start);
        if (end == std::wstring::npos)
            end = joined.size();
        const std::wstring level = joined.substr(start, end - start);
        if (level == L"..") {
            if (!levels.empty())
                levels.pop_back();
        } else if (!level.empty() && level != L".") {
            levels.push_back(level);
        }
        start = end + 1;
    }
    std::wstring absolute;
    for (const auto& level : levels)
        absolute += kPathSeparator + level;
    return absolute.empty() ? std::wstring(1, kPathSeparator) : absolute;
}

std::optional<std::uint64_t> FileSize(const std::wstring& path)
{
    struct stat info {};
    if (stat(ToNative(path).c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

// lstat reports a link's own time. The result is negative for a modification time in the future.
std::optional<std::int64_t> SecondsSinceModified(const std::wstring& path)
{
    struct stat info {};
    if (lstat(ToNative(path).c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(time(nullptr)) - static_cast<std::int64_t>(info.st_mtime);
}

std::FILE* OpenFile(const std::wstring& path, const char* mode)
{
    return std::fopen(ToNative(path).c_str(), mode);
}

std::optional<std::string> ReadFileBytes(const std::wstring& path, std::size_t maxBytes)
{
    // Nothing but a regular file is read (/proc's files are regular too): a pipe, a socket or a
    // device such as /dev/zero could keep us reading for ever. A device is not even opened, as
    // opening some has effects of its own; and the open does not block, as that of a named pipe
    // put there after the check would, waiting for a writer that may never come.
    if (!IsRegularFile(path))
        return std::nullopt;
    FileDescriptor file(open(ToNative(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.Get() < 0)
        return std::nullopt;
    struct stat info {};
    // Checking again on the open descriptor catches a path that changed after IsRegularFile. A
    // size above maxBytes is refused before any read.
    if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > maxBytes)
        return std::nullopt;
    // Blocking again, for a file system that would otherwise answer "try again".
    const int flags = fcntl(file.Get(), F_GETFL);
    if (flags < 0 || fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    while (true) {
        const ssize_t got = read(file.Get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        // Files in /proc report size 0, so the limit is also enforced while reading.
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes)
            return std::nullopt;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Writes to a temporary file beside the target, syncs it, then renames it over the target, so
// readers see either the old or the new content. The target's mode is kept (0644 for a new file),
// and a target that is not a regular file, such as a folder, is refused.
bool WriteFileAtomically(const std::wstring& path, std::string_view bytes)
{
    const std::string target = ToNative(path);
    mode_t mode = 0644;
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return false;
        mode = info.st_mode & 07777;
    }

    // For example, "/x/conf" written by process 1234 gets a temporary name like
    // "/x/conf.tmp1234_98765".
    const std::string temporary = target + ".tmp" + std::to_string(getpid()) + "_" +
                                  std::to_string(RandomNumber() & 0xFFFFFFFF);
    FileDescriptor file(
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (file.Get() < 0)
        return false;
    const bool written =
        WriteAll(file.Get(), bytes) && fchmod(file.Get(), mode) == 0 && fsync(file.Get()) == 0;
    // The descriptor is closed by hand so that an error reported by close is counted rather than
    // dropped by the destructor.
    const int descriptor = file.Release();
    const bool closed = close(descriptor) == 0;
    if (!written || !closed || rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename is durable once the folder entry is on disk too.
    const std::string folder = ToNative(FolderOf(path));
    FileDescriptor directory(
        open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() >= 0)
        fsync(directory.Get());
    return true;
}

std::wstring FileNameOf(const std::wstring& path)
{
    // "a/b" gives "b", and "a/" gives an empty name.
    const std::size_t separator = path.rfind(kPathSeparator);
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::vector<std::wstring> ListFolder(const std::wstring& path)
{
    // Names come in readdir's order. A folder that cannot be opened gives the same empty list as
    // an empty folder.
    std::vector<std::wstring> names;
    DIR* folder = opendir(linux_backend::ToNative(path).c_str());
    if (folder == nullptr)
        return names;
    while (const dirent* entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(linux_backend::FromNative(name));
    }
    closedir(folder);
    return names;
}

std::wstring FolderOf(const std::wstring& path)
{
    // "/a/b" gives "/a", "/a" gives "/", and "a" gives an empty string.
    const std::size_t separator = path.rfind(kPathSeparator);
    if (separator == std::wstring::npos)
        return {};
    if (separator == 0)
        return std::wstring(1, kPathSeparator);
    return path.substr(0, separator);
}

// Climbs one folder at a time. If /opt exists and /opt/new does not, "/opt/new/app" gives "/opt".
// The climb stops at "/", whose parent is itself, and a relative name without a separator ends
// with an empty result.
std::wstring NearestExistingAncestor(const std::wstring& path)
{
    std::wstring candidate = TrimTrailingSeparators(path);
    while (!candidate.empty()) {
        if (PathExists(candidate))
            return candidate;
        const std::wstring parent = FolderOf(candidate);
        if (parent == candidate)
            break;
        candidate = parent;
    }
    return {};
}

std::wstring ExecutablePath()
{
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink adds no NUL, so the returned length bounds the text; a failure or empty link gives
    // an empty path.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    return FromNative(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
}

// The result always ends with a separator, "/tmp/" by default. A relative TMPDIR is ignored, and
// TMPDIR="/" stays "/".
std::wstring TempFolder()
{
    std::wstring folder = L"/tmp";
    if (auto value = GetEnvironmentValue(L"TMPDIR");
        value && !value->empty() && value->front() == L'/')
        folder = TrimTrailingSeparators(*value);
    if (folder.back() != kPathSeparator)
        folder.push_back(kPathSeparator);
    return folder;
}

std::wstring HomeFolder()
{
    // An empty HOME counts as unset and falls back to the password database.
    if (auto home = GetEnvironmentValue(L"HOME"); home && !home->empty())
        return *home;
    return AccountHomeFolder();
}

std::wstring UserDataFolder()
{
    return XdgFolder(L"XDG_DATA_HOME", L"/.local/share");
}

std::wstring LocalAppDataFolder()
{
    return XdgFolder(L"XDG_STATE_HOME", L"/.local/state");
}

std::wstring CommonDocumentsFolder()
{
    return UserDataFolder();
}

std::wstring ProgramFilesFolder()
{
    // Any non-empty value overrides the default; unlike the XDG folders, it is not required to be
    // absolute.
    if (auto folder = GetEnvironmentValue(L"TOVANEL_PROGRAMS_FOLDER"); folder && !folder->empty())
        return *folder;
    return L"/opt";
}

std::wstring UserConfigFolder()
{
    return XdgFolder(L"XDG_CONFIG_HOME", L"/.config");
}

std::wstring UserCacheFolder()
{
    return XdgFolder(L"XDG_CACHE_HOME", L"/.cache");
}

std::wstring AccountHomeFolder()
{
    // A password entry larger than this 16 KiB buffer makes getpwuid_r fail, and an empty path is
    // returned.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir)
        return FromNative(result->pw_dir);
    return {};
}

unsigned CurrentUserId()
{
    // This is the effective user id, the same one the folder ownership checks compare against.
    return static_cast<unsigned>(geteuid());
}

} // namespace platform
