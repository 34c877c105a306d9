#pragma once

#include <cstdint>
#include <string>

// Where an unfinished package download waits for the next run: a folder of the user's own
// that survives a restart of the machine (the runtime folder does not), with one part file per
// package address and a small record beside it saying what the bytes belong to.
namespace kept_downloads {

// Part files not touched for this long are given up.
inline constexpr std::int64_t kMaxAgeSeconds = std::int64_t{7} * 24 * 60 * 60;

// The folder, created when missing and made the user's alone; empty when the user has no cache
// folder that is safe to keep files in (downloads are then not kept across runs).
std::wstring Folder();

// The part file of the package at `url` in `folder`: its name is derived from the address, so
// no text of the address reaches the file system.
std::wstring PartPathFor(const std::wstring& folder, const std::wstring& url);

// The record kept beside a part file.
std::wstring RecordPathFor(const std::wstring& partPath);

// Removes the part files (and their records) in `folder` older than kMaxAgeSeconds, and
// records whose part file is gone.
void RemoveStale(const std::wstring& folder);

} // namespace kept_downloads
