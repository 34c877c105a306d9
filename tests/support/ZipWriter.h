#pragma once

#include "uikit/resources/ResourceArchive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// A small ZIP writer: stored or deflated entries, with the sizes it is told to claim.
struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate = true;
    std::int64_t claimedSize = -1; // the uncompressed size written, -1 for the real one
};

std::vector<std::uint8_t> MakeZip(const std::vector<ZipEntry>& entries);

// Packs the contents of `folder` into a 7z archive at `archive` with bsdtar (LZMA2); false
// when bsdtar fails.
bool MakeSevenZip(const std::wstring& folder, const std::wstring& archive);

// The bytes of an archive's entry as text; "(not found)" when there is none. `status`
// receives the reader's result.
std::string Extracted(const uikit::ResourceArchive& archive, const std::wstring& name,
                      std::uint32_t* status = nullptr);

} // namespace test
