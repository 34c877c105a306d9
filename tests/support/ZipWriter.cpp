/*
 * Builds test archives: MakeZip writes a zip file in memory from entries, optionally deflated and
 * with a stated size that may differ from the data, MakeSevenZip packs a folder through bsdtar,
 * and Extracted pulls one entry out of a ResourceArchive with its status.
 */
#include "support/ZipWriter.h"

#include "platform/Process.h"
#include "platform/Utf8.h"

#include "support/TestSupport.h"
#include <algorithm>

#include <filesystem>
#include <zlib.h>

namespace test {

namespace {

// Little-endian, as zip fields are: 0x1234 becomes the bytes 0x34 then 0x12.
void Put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string Deflate(const std::string& data)
{
    z_stream stream{};
    // Negative window bits give raw deflate data without the zlib header and checksum, the form
    // zip method 8 stores; level 9 is the highest compression.
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is large enough for the whole input, so one Z_FINISH call finishes the stream.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

std::vector<std::uint8_t> MakeZip(const std::vector<ZipEntry>& entries)
{
    std::string out;
    std::string directory;
    for (const auto& entry : entries) {
        const std::string packed = entry.deflate ? Deflate(entry.data) : entry.data;
        // A non-negative claimedSize is written as the uncompressed size instead of the real one,
        // e.g. claimedSize 10 for 3 bytes of data.
        const auto size = static_cast<std::uint32_t>(entry.claimedSize >= 0 ? entry.claimedSize
                                                                            : entry.data.size());
        // Offset of this entry's local header, recorded in its central directory record.
        const auto offset = static_cast<std::uint32_t>(out.size());
        // Names beyond ASCII are UTF-8, and say so, as zip tools write them today.
        const bool utf8 = std::any_of(entry.name.begin(), entry.name.end(),
                                      [](char c) { return (c & 0x80) != 0; });
        const std::uint32_t flags = utf8 ? 0x800 : 0;
        // Local file header: signature, version 20, flags, method 8 for deflate or 0 for stored,
        // then zeroed time and date.
        Put32(out, 0x04034b50);
        Put16(out, 20), Put16(out, flags), Put16(out, entry.deflate ? 8 : 0), Put16(out, 0),
            Put16(out, 0);
        Put32(out, 0), Put32(out, static_cast<std::uint32_t>(packed.size())), Put32(out, size);
        Put16(out, static_cast<std::uint32_t>(entry.name.size())), Put16(out, 0);
        out += entry.name + packed;
        // Central directory record for the same entry, collected separately and appended after all
        // file data.
        Put32(directory, 0x02014b50);
        Put16(directory, 20), Put16(directory, 20), Put16(directory, flags),
            Put16(directory, entry.deflate ? 8 : 0);
        Put16(directory, 0), Put16(directory, 0), Put32(directory, 0);
        Put32(directory, static_cast<std::uint32_t>(packed.size())), Put32(directory, size);
        Put16(directory, static_cast<std::uint32_t>(entry.name.size())), Put16(directory, 0),
            Put16(directory, 0);
        Put16(directory, 0), Put16(directory, 0), Put32(directory, 0), Put32(directory, offset);
        directory += entry.name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    // End of central directory: disk numbers 0, the entry count twice, the directory's size and
    // offset, and no comment.
    Put32(out, 0x06054b50);
    Put16(out, 0), Put16(out, 0), Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(directory.size())), Put32(out, directoryOffset),
        Put16(out, 0);
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

bool MakeSevenZip(const std::wstring& folder, const std::wstring& archive)
{
    test::ScopedEnv locale(L"LC_ALL", L"C.UTF-8"); // bsdtar reads the file names in the locale
    platform::Process bsdtar;
    std::string error;
    // The folder's entries by name, so that stored names carry no "./" in front.
    std::vector<std::wstring> arguments{
        L"bsdtar", L"--format", L"7zip", L"--options", L"7zip:compression=lzma2",
        L"-cf",    archive,     L"-C",   folder};
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(platform::EncodeUtf8(folder))))
        arguments.push_back(platform::DecodeUtf8(entry.path().filename().string()));
    // Fails when bsdtar can't start or exits with a non-zero code.
    if (!bsdtar.Start(arguments, error))
        return false;
    return bsdtar.Wait() == 0;
}

std::string Extracted(const uikit::ResourceArchive& archive, const std::wstring& name,
                      std::uint32_t* status)
{
    uikit::ResourceArchive::Entry entry;
    const std::uint32_t found = archive.Find(name, entry);
    if (found != uikit::ResourceArchive::kOk) {
        if (status)
            *status = found;
        // status, if given, receives Find's code.
        return "(not found)";
    }
    // The buffer is sized from the entry's recorded size; the data comes back even when Extract
    // reports an error, with the code in status.
    std::string data(static_cast<std::size_t>(entry.size), '\0');
    const std::uint32_t result =
        archive.Extract(entry.index, reinterpret_cast<std::uint8_t*>(data.data()), data.size());
    if (status)
        *status = result;
    return data;
}

} // namespace test
