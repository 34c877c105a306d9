#pragma once

#include "uikit/resources/ResourceArchive.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uikit {

// The ZIP form, read through its central directory and inflated with zlib. Names compare
// without regard to the case of a-z, backslashes standing for slashes.
class ZipArchive : public ResourceArchive {
public:
    static std::unique_ptr<ZipArchive> Open(std::vector<std::uint8_t> bytes);
    static std::unique_ptr<ZipArchive> OpenFile(const std::wstring& path);

    std::uint32_t Find(const std::wstring& name, Entry& entry) const override;
    std::uint32_t Extract(std::uint32_t index, std::uint8_t* buffer,
                          std::size_t size) const override;

private:
    struct Stored {
        std::string name;
        std::uint16_t method;
        std::uint64_t compressedSize;
        std::uint64_t size;
        std::uint64_t localHeader;
    };
    std::vector<std::uint8_t> m_Bytes;
    std::vector<Stored> m_Entries;
};

} // namespace uikit
