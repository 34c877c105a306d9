#include "uikit/resources/SevenZipArchive.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"

#include <archive.h>
#include <archive_entry.h>
#include <cstring>

namespace uikit {

std::unique_ptr<SevenZipArchive> SevenZipArchive::OpenFile(const std::wstring& path)
{
    const auto bytes = platform::ReadFileBytes(path, kMaxArchiveBytes);
    if (!bytes)
        return nullptr;
    return Open(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
}

std::unique_ptr<SevenZipArchive> SevenZipArchive::Open(const std::vector<std::uint8_t>& bytes)
{
    // The archive stores names in UTF-16; libarchive converts them through the thread's locale.
    const platform::ScopedUtf8Characters utf8;
    std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), &archive_read_free);
    if (!reader || bytes.empty())
        return nullptr;
    archive_read_support_format_7zip(reader.get());
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return nullptr;

    auto result = std::unique_ptr<SevenZipArchive>(new SevenZipArchive());
    std::uint64_t total = 0;
    archive_entry* entry = nullptr;
    bool first = true;
    while (true) {
        const int header = archive_read_next_header(reader.get(), &entry);
        if (header == ARCHIVE_EOF)
            break;
        // A warning (a name that the C locale can't show, say) still gives a usable entry.
        if (header != ARCHIVE_OK && header != ARCHIVE_WARN) {
            if (first)
                return nullptr; // the archive's database can't be read
            break;              // a damaged entry: keep what came before it
        }
        first = false;
        if (archive_entry_filetype(entry) == AE_IFDIR)
            continue;
        File file;
        // The stored name (UTF-16 in the archive) through its UTF-8 form: the wide form would go
        // through the C library's locale, which need not know the characters.
        const char* name = archive_entry_pathname_utf8(entry);
        file.name = name ? platform::DecodeUtf8(name) : std::wstring();
        // Decoding everything at once must not let one entry (or all together) take unbounded
        // memory: past the limit, decoding stops as at a failing entry.
        bool failed = false;
        std::uint8_t chunk[65536];
        while (true) {
            const la_ssize_t got = archive_read_data(reader.get(), chunk, sizeof chunk);
            if (got == 0)
                break;
            if (got < 0 || total + static_cast<std::uint64_t>(got) > kMaxArchiveBytes) {
                failed = true;
                break;
            }
            file.data.insert(file.data.end(), chunk, chunk + got);
            total += static_cast<std::uint64_t>(got);
        }
        if (failed)
            break;
        result->m_Files.push_back(std::move(file));
    }
    return result;
}

std::uint32_t SevenZipArchive::Find(const std::wstring& name, Entry& entry) const
{
    std::wstring wanted = name;
    for (wchar_t& c : wanted)
        if (c == L'\\')
            c = L'/';
    for (std::size_t i = 0; i < m_Files.size(); ++i) {
        if (m_Files[i].name == wanted) {
            entry = Entry{static_cast<std::uint32_t>(i), m_Files[i].data.size()};
            return kOk;
        }
    }
    return kNoArchive;
}

std::uint32_t SevenZipArchive::Extract(std::uint32_t index, std::uint8_t* buffer,
                                       std::size_t size) const
{
    if (index >= m_Files.size() || (!buffer && size > 0))
        return kNoArchive;
    const auto& data = m_Files[index].data;
    const std::size_t copied = std::min(size, data.size());
    if (copied > 0)
        std::memcpy(buffer, data.data(), copied);
    return data.size() > size ? kMoreData : kOk;
}

} // namespace uikit
