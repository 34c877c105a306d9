#pragma once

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

} // namespace test
