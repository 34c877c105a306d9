#pragma once

#include <string>

// Creates every missing level of `path` from the left. False when a level can't be created
// (the levels made before it stay) or when the path does not fit the product's 260-character
// path buffers; then nothing is created.
bool CreateFolderChain(const std::wstring& path);

// The same without the length limit (the product's own data folders).
bool CreateFolderLevels(const std::wstring& path);

// The installer's private temporary folder, ending in the separator: a folder that only the
// current user can reach (mode 0700, owned by the user), created when missing, and never one
// that another user made or could change. Empty when none can be made or its path does not fit
// a path buffer.
std::wstring PrivateTempFolder();

inline constexpr const wchar_t* kPrivateTempFolderName = L"~ValkoTemp.92482B06FB471E17";
