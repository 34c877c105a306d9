#pragma once

#include "uikit/resources/ResourceArchive.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uikit {

// The 7z form: every file is decoded into memory when the archive opens. Names compare
// exactly, backslashes standing for slashes.
class SevenZipArchive : public ResourceArchive {
public:
    static std::unique_ptr<SevenZipArchive> Open(const std::vector<std::uint8_t>& bytes);
    static std::unique_ptr<SevenZipArchive> OpenFile(const std::wstring& path);

    std::uint32_t Find(const std::wstring& name, Entry& entry) const override;
    std::uint32_t Extract(std::uint32_t index, std::uint8_t* buffer,
                          std::size_t size) const override;

    std::size_t Count() const { return m_Files.size(); }

private:
    struct File {
        std::wstring name;
        std::vector<std::uint8_t> data;
    };
    std::vector<File> m_Files;
};

} // namespace uikit
