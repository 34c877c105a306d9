/*
 * Reads ZIP archives held whole in memory: Open finds the end record, walks the central directory
 * and keeps, for each entry, its method, both sizes, the offset of its local header and its name
 * as UTF-8, then keeps the bytes themselves. Find matches a wide name against those names and
 * returns the entry's index and recorded size. Extract uses that index to reach the data behind
 * the local header and either copies a stored entry or inflates a deflated one into the caller's
 * buffer. Only 16-bit counts and 32-bit sizes and offsets are read.
 */
#include "uikit/resources/ZipArchive.h"

#include "platform/CodePage.h"
#include "platform/common/NameCompare.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"
#include "util/TextConversion.h"

#include <cstring>
#include <zlib.h>

namespace uikit {

namespace {

// Record signatures and fixed sizes of the end record, a central directory entry and a local
// header, as the ZIP format defines them.
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kUtf8Name = 0x800; // general purpose flag: the name is UTF-8

// Little-endian reads; the caller must have checked that the two (or four) bytes lie inside the
// vector.
std::uint16_t Read16(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

} // namespace

std::unique_ptr<ZipArchive> ZipArchive::OpenFile(const std::wstring& path)
{
    const auto bytes = platform::ReadFileBytes(path, kMaxArchiveBytes);
    if (!bytes)
        return nullptr;
    return Open(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
}

std::unique_ptr<ZipArchive> ZipArchive::Open(std::vector<std::uint8_t> bytes)
{
    // Below 22 bytes there is no room for an end record.
    if (bytes.size() < kEndRecordSize || bytes.size() > kMaxArchiveBytes)
        return nullptr;
    // The end record is at most a 64 KiB comment away from the end.
    std::size_t end = bytes.size() - kEndRecordSize;
    // The search runs from the last place an end record fits back to 65535 bytes before it: a
    // 100-byte file scans offsets 78 down to 0, a 100000-byte one 99978 down to 34443.
    const std::size_t lowest = end > 0xFFFF ? end - 0xFFFF : 0;
    while (Read32(bytes, end) != kEndOfDirectory) {
        if (end == lowest)
            return nullptr;
        --end;
    }
    const std::uint16_t count = Read16(bytes, end + 10);
    const std::uint64_t directorySize = Read32(bytes, end + 12);
    const std::uint64_t directoryOffset = Read32(bytes, end + 16);
    // The sizes are widened to 64 bits so the sum can't wrap; the directory must end at or before
    // the end record.
    if (directoryOffset + directorySize > end)
        return nullptr;

    auto archive = std::unique_ptr<ZipArchive>(new ZipArchive());
    std::size_t at = static_cast<std::size_t>(directoryOffset);
    for (std::uint16_t i = 0; i < count; ++i) {
        // Each entry's fixed part and name must end before the end record; the extra field and
        // comment are not checked here, but the next entry's check catches an offset that runs
        // past.
        if (at + kDirectoryEntrySize > end || Read32(bytes, at) != kDirectoryEntry)
            return nullptr;
        const std::uint16_t nameLength = Read16(bytes, at + 28);
        const std::uint16_t extraLength = Read16(bytes, at + 30);
        const std::uint16_t commentLength = Read16(bytes, at + 32);
        if (at + kDirectoryEntrySize + nameLength > end)
            return nullptr;
        Stored entry;
        const std::uint16_t flags = Read16(bytes, at + 8);
        entry.method = Read16(bytes, at + 10);
        entry.compressedSize = Read32(bytes, at + 20);
        entry.size = Read32(bytes, at + 24);
        entry.localHeader = Read32(bytes, at + 42);
        // The name starts right after the 46-byte fixed part.
        entry.name.assign(reinterpret_cast<const char*>(&bytes[at + kDirectoryEntrySize]),
                          nameLength);
        // Names are kept in UTF-8: as stored when the entry says so, else in the system's code
        // page (where that is not UTF-8, a Chinese name would otherwise never match).
        if ((flags & kUtf8Name) == 0)
            entry.name = platform::EncodeUtf8(ToWide(entry.name, platform::kCodePageSystem));
        archive->m_Entries.push_back(std::move(entry));
        at += kDirectoryEntrySize + nameLength + extraLength + commentLength;
    }
    archive->m_Bytes = std::move(bytes);
    return archive;
}

std::uint32_t ZipArchive::Find(const std::wstring& name, Entry& entry) const
{
    // An empty name or one over 255 characters is refused as bad arguments, not reported as
    // missing.
    if (name.empty() || name.size() > 255)
        return kNoArchive;
    std::string wanted = platform::EncodeUtf8(name);
    for (char& c : wanted)
        if (c == '\\')
            c = '/';
    // A linear scan; with duplicate names the first in directory order wins.
    for (std::size_t i = 0; i < m_Entries.size(); ++i) {
        if (platform::EqualNamesIgnoringCase(std::string_view(m_Entries[i].name),
                                             std::string_view(wanted))) {
            entry = Entry{static_cast<std::uint32_t>(i), m_Entries[i].size};
            return kOk;
        }
    }
    return kNotFound;
}

std::uint32_t ZipArchive::Extract(std::uint32_t index, std::uint8_t* buffer, std::size_t size) const
{
    if (index >= m_Entries.size() || (!buffer && size > 0))
        return kNoArchive;
    const Stored& entry = m_Entries[index];
    const std::uint64_t header = entry.localHeader;
    if (header + kLocalHeaderSize > m_Bytes.size() ||
        Read32(m_Bytes, static_cast<std::size_t>(header)) != kLocalHeader)
        return kDamaged;
    // The local header's own name and extra lengths are used, as they can differ from the
    // directory's.
    const std::uint64_t dataStart = header + kLocalHeaderSize +
                                    Read16(m_Bytes, static_cast<std::size_t>(header + 26)) +
                                    Read16(m_Bytes, static_cast<std::size_t>(header + 28));
    if (dataStart + entry.compressedSize > m_Bytes.size())
        return kDamaged; // a size that reaches beyond the archive
    const std::uint8_t* data = &m_Bytes[static_cast<std::size_t>(dataStart)];

    if (entry.method == 0) {
        const std::size_t copied =
            static_cast<std::size_t>(std::min<std::uint64_t>(entry.compressedSize, size));
        if (copied > 0)
            std::memcpy(buffer, data, copied);
        // Example: compressed 10, recorded 12 and a buffer of 12 copies 10 bytes and reports
        // kDamaged; a buffer of 8 copies 8 bytes and reports kMoreData.
        return entry.compressedSize > size ? kMoreData
                                           : (entry.compressedSize < entry.size ? kDamaged : kOk);
    }
    if (entry.method != Z_DEFLATED)
        return kDamaged;

    // Inflating stops at the caller's buffer, whatever the entry claims: no bomb gets further.
    z_stream stream{};
    // Negative window bits select raw deflate, the form ZIP stores without a zlib header.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return kDamaged;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(entry.compressedSize);
    stream.next_out = buffer;
    stream.avail_out = static_cast<uInt>(size);
    // One call with Z_FINISH inflates as far as the input and the buffer allow.
    const int result = inflate(&stream, Z_FINISH);
    const std::size_t produced = size - stream.avail_out;
    inflateEnd(&stream);
    if (result == Z_STREAM_END)
        return produced == entry.size ? kOk : kDamaged;
    // The stream stopped only because the buffer filled, so the entry holds more than the caller
    // asked for.
    if (result == Z_BUF_ERROR && stream.avail_out == 0)
        return kMoreData;
    return kDamaged;
}

} // namespace uikit
