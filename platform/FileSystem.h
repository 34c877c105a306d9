#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Files, folders and special folders. Paths are wide text; they reach the system in the
// system code page (Linux) or as they are (Windows, which also takes an absolute path beyond
// MAX_PATH through its "\\?\" form).
namespace platform {

#ifdef _WIN32
inline constexpr wchar_t kPathSeparator = L'\\';
#else
inline constexpr wchar_t kPathSeparator = L'/';
#endif

// A path that names the same place from any current folder: "/..." here; "C:\...", "C:/..." or
// "\\server\share\..." on Windows (where "\..." alone still depends on the current drive).
bool IsAbsolutePath(std::wstring_view path);
// A separator of path levels: '/' everywhere, '\' too on Windows.
bool IsPathSeparator(wchar_t c);

// The product's path buffers hold this many characters, the terminator included.
inline constexpr std::size_t kMaxPath = 260;

bool PathExists(const std::wstring& path); // a file or a folder
bool IsDirectory(const std::wstring& path);
// A regular file (through links): not a folder, pipe, socket or device.
bool IsRegularFile(const std::wstring& path);
// A folder in which this process may create entries (with its effective rights).
bool IsWritableFolder(const std::wstring& path);

// Creates one folder level. `error` receives the system's error number on failure.
bool MakeDirectory(const std::wstring& path, int* error = nullptr);
bool RemoveFile(const std::wstring& path);

// Creates (or empties) a regular file and closes it again; false when the place takes no file.
bool CreateEmptyFile(const std::wstring& path);

// Replaces `to` with `from` in one step (same volume).
bool RenameFile(const std::wstring& from, const std::wstring& to);

// Copies a file's bytes, replacing `to`; the copy gets the source's permission bits (on Windows
// its attributes).
bool CopyFileReplacing(const std::wstring& from, const std::wstring& to);

// Copies a file's bytes into a new file `to`, readable, writable and runnable by the user
// alone (Windows: an access list for the user and the system). Whatever stands at `to` is
// removed first and the new file is created exclusively, so nobody can hand us a file (or a
// link) of theirs to fill.
bool CopyFileExclusively(const std::wstring& from, const std::wstring& to);

// Makes `path` (one level) a folder that only the current user can reach, or checks that it
// already is one: created with mode 0700; an existing one must be a real folder (not a link)
// owned by the user and writable by nobody else, and its mode is then narrowed to 0700.
// Windows: created with a protected access list that grants the user and the system alone,
// passed on to what is made inside; an existing one must be a real folder (not a junction or
// link) owned by the user, in which nobody else may add, remove or change anything, and its
// list is then narrowed to the same.
bool EnsurePrivateFolder(const std::wstring& path);

// A folder in which the user's own entries can't be replaced by another user: owned by the
// user or the system, and writable by nobody else unless it is sticky (as /tmp is). Windows:
// owned by the user, the system, the administrators or the installer service, and nobody else
// may remove or rename its entries or change it (others may add entries of their own, as in a
// sticky folder).
bool IsSafeParentFolder(const std::wstring& path);

// Creates a new private folder in `parent` named `prefix` followed by random characters;
// its path, or empty when none can be made.
std::wstring MakeFreshPrivateFolder(const std::wstring& parent, const std::wstring& prefix);

// The folder a relative path is taken from.
std::wstring CurrentFolder();

// `path` made absolute against the current folder, with "." and ".." levels and repeated
// separators resolved by text alone.
std::wstring AbsolutePath(const std::wstring& path);

// The size of a file; nullopt when its status can't be read.
std::optional<std::uint64_t> FileSize(const std::wstring& path);

// Seconds since the entry was last modified (not following a link); nullopt when its status
// can't be read.
std::optional<std::int64_t> SecondsSinceModified(const std::wstring& path);

// Reads a whole regular file of at most `maxBytes`; nullopt when missing, unreadable, larger, or
// not a regular file (a pipe or a device is never waited on).
std::optional<std::string> ReadFileBytes(const std::wstring& path, std::size_t maxBytes);

// fopen for a path of any characters (on Windows not through the ANSI code page, which may not
// hold them); null when the file can't be opened so.
std::FILE* OpenFile(const std::wstring& path, const char* mode);

// Replaces the file in one step: a temporary file beside it is written, flushed to disk and
// renamed over it, so readers see either the old or the new content. An existing file keeps
// its permission bits (on Windows its access list and read-only attribute).
bool WriteFileAtomically(const std::wstring& path, std::string_view bytes);

// Last component of a path ("PathStripPath") and everything before it without the separator
// ("PathRemoveFileSpec").
std::wstring FileNameOf(const std::wstring& path);
// The names of a folder's entries ("." and ".." aside), in no order; empty when it can't be read.
std::vector<std::wstring> ListFolder(const std::wstring& path);
std::wstring FolderOf(const std::wstring& path);

// The nearest existing ancestor of `path` (the path itself when it exists): the volume that a
// path on it would use.
std::wstring NearestExistingAncestor(const std::wstring& path);

std::wstring ExecutablePath();

// Special folders, without a trailing separator unless stated; empty when unknown.
std::wstring TempFolder();            // ends with the separator
std::wstring UserDataFolder();        // roaming application data
std::wstring LocalAppDataFolder();    // machine-local application data
std::wstring CommonDocumentsFolder(); // shared documents
// Where programs for every user of the machine go: /opt (Windows: Program Files), or
// TOVANEL_PROGRAMS_FOLDER when set (a test's own folder, so that tests run as root install
// nowhere shared).
std::wstring ProgramFilesFolder();
std::wstring UserConfigFolder(); // where the per-user registry store lives (Windows: roaming)
std::wstring UserCacheFolder();  // per-user data that may be lost (Windows: local app data)

// The user's home folder: $HOME (Windows: %USERPROFILE%), else what the account database has.
std::wstring HomeFolder();
// The user's home folder as the account database has it ($HOME aside); Windows: the profile.
std::wstring AccountHomeFolder();

// The effective user's number. Windows: the last part (the relative identifier) of the user's
// security identifier, as stable for the user.
unsigned CurrentUserId();

} // namespace platform
