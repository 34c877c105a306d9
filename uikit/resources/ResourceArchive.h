#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uikit {

// A skin archive: find an entry by name, then extract it into a buffer of its size.
class ResourceArchive {
public:
    static constexpr std::uint32_t kOk = 0;
    static constexpr std::uint32_t kMoreData = 0x600;    // callers treat it as success
    static constexpr std::uint32_t kNoArchive = 0x10000; // no archive, or bad arguments
    static constexpr std::uint32_t kNotFound = 0x10001;
    static constexpr std::uint32_t kDamaged = 0x10002;

    // Archives larger than this are not opened; entries larger than this are not extracted.
    static constexpr std::uint64_t kMaxArchiveBytes = 256u << 20;

    struct Entry {
        std::uint32_t index = 0;
        std::uint64_t size = 0; // uncompressed
    };

    virtual ~ResourceArchive() = default;
    virtual std::uint32_t Find(const std::wstring& name, Entry& entry) const = 0;
    virtual std::uint32_t Extract(std::uint32_t index, std::uint8_t* buffer,
                                  std::size_t size) const = 0;
};

} // namespace uikit
