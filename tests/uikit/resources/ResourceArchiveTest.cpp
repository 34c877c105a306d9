#include "uikit/resources/ResourceArchive.h"

#include "platform/Process.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// A small ZIP writer: stored or deflated entries, with the sizes it is told to claim.
struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate = true;
    std::int64_t claimedSize = -1; // the uncompressed size written, -1 for the real one
};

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
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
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

std::vector<std::uint8_t> MakeZip(const std::vector<ZipEntry>& entries)
{
    std::string out;
    std::string directory;
    for (const auto& entry : entries) {
        const std::string packed = entry.deflate ? Deflate(entry.data) : entry.data;
        const auto size = static_cast<std::uint32_t>(entry.claimedSize >= 0 ? entry.claimedSize
                                                                            : entry.data.size());
        const auto offset = static_cast<std::uint32_t>(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20), Put16(out, 0), Put16(out, entry.deflate ? 8 : 0), Put16(out, 0),
            Put16(out, 0);
        Put32(out, 0), Put32(out, static_cast<std::uint32_t>(packed.size())), Put32(out, size);
        Put16(out, static_cast<std::uint32_t>(entry.name.size())), Put16(out, 0);
        out += entry.name + packed;
        Put32(directory, 0x02014b50);
        Put16(directory, 20), Put16(directory, 20), Put16(directory, 0),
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
    Put32(out, 0x06054b50);
    Put16(out, 0), Put16(out, 0), Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(directory.size())), Put32(out, directoryOffset),
        Put16(out, 0);
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::string Extracted(const ResourceArchive& archive, const std::wstring& name,
                      std::uint32_t* status = nullptr)
{
    ResourceArchive::Entry entry;
    const std::uint32_t found = archive.Find(name, entry);
    if (found != ResourceArchive::kOk) {
        if (status)
            *status = found;
        return "(not found)";
    }
    std::string data(static_cast<std::size_t>(entry.size), '\0');
    const std::uint32_t result =
        archive.Extract(entry.index, reinterpret_cast<std::uint8_t*>(data.data()), data.size());
    if (status)
        *status = result;
    return data;
}

TEST(ZipArchiveTest, EntriesAreFoundIgnoringCaseAndBackslashesAndInflated)
{
    const auto archive = ZipArchive::Open(MakeZip({{"skin/MainWnd.xml", "<Window/>"},
                                                   {"skin/bg.png", std::string(5000, 'p'), false},
                                                   {"skin/\xE5\xAE\x89.txt", "cjk"}}));
    ASSERT_TRUE(archive);
    EXPECT_EQ(Extracted(*archive, L"skin/MainWnd.xml"), "<Window/>");
    EXPECT_EQ(Extracted(*archive, L"SKIN\\mainwnd.XML"), "<Window/>");
    EXPECT_EQ(Extracted(*archive, L"skin/bg.png"), std::string(5000, 'p'))
        << "stored entries are copied";
    EXPECT_EQ(Extracted(*archive, L"skin/\u5B89.txt"), "cjk");
    std::uint32_t status = 0;
    EXPECT_EQ(Extracted(*archive, L"skin/missing.png", &status), "(not found)");
    EXPECT_EQ(status, ResourceArchive::kNotFound);
    ResourceArchive::Entry entry;
    EXPECT_EQ(archive->Find(L"", entry), ResourceArchive::kNoArchive);
    EXPECT_EQ(archive->Extract(99, nullptr, 0), ResourceArchive::kNoArchive);
}

TEST(ZipArchiveTest, DamagedArchivesFailClearly)
{
    EXPECT_FALSE(ZipArchive::Open({}));
    EXPECT_FALSE(ZipArchive::Open(std::vector<std::uint8_t>(100, 0x41))) << "no directory";
    auto truncated = MakeZip({{"a.xml", "<a/>"}});
    truncated.resize(truncated.size() - 5);
    EXPECT_FALSE(ZipArchive::Open(truncated));

    // A bomb claims 4 MiB but holds far more: inflating stops at the caller's buffer.
    const auto bomb =
        ZipArchive::Open(MakeZip({{"bomb.xml", std::string(20u << 20, 'x'), true, 4u << 20},
                                  {"short.xml", "abc", true, 10},
                                  {"lying.xml", "abcdef", false, 100}}));
    ASSERT_TRUE(bomb);
    std::uint32_t status = 0;
    EXPECT_EQ(Extracted(*bomb, L"bomb.xml", &status).size(), 4u << 20);
    EXPECT_EQ(status, ResourceArchive::kMoreData);
    Extracted(*bomb, L"short.xml", &status);
    EXPECT_EQ(status, ResourceArchive::kDamaged) << "fewer bytes than claimed";
    Extracted(*bomb, L"lying.xml", &status);
    EXPECT_EQ(status, ResourceArchive::kDamaged);
}

TEST(SevenZipArchiveTest, AnArchiveMadeByBsdtarOpensWithEveryFileInMemory)
{
    test::TempDir dir;
    test::MakeFolder(dir / L"skin/res");
    test::WriteFile(dir / L"skin/MainWnd.xml", "<Window/>");
    test::WriteFile(dir / L"skin/res/bg.png", std::string(70000, 'p'));
    test::WriteFile(dir / L"skin/\u5B89\u88C5.xml", "cjk");
    platform::Process bsdtar;
    std::string error;
    test::ScopedEnv locale(L"LC_ALL", L"C.UTF-8"); // bsdtar reads the file names in the locale
    ASSERT_TRUE(
        bsdtar.Start({L"bsdtar", L"--format", L"7zip", L"--options", L"7zip:compression=lzma2",
                      L"-cf", dir / L"skin.7z", L"-C", dir / L"skin", L"."},
                     error))
        << error;
    ASSERT_EQ(bsdtar.Wait(), 0);

    const auto archive = SevenZipArchive::OpenFile(dir / L"skin.7z");
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->Count(), 3u) << "directories are not entries";
    EXPECT_EQ(Extracted(*archive, L"./MainWnd.xml"), "<Window/>");
    EXPECT_EQ(Extracted(*archive, L".\\res\\bg.png"), std::string(70000, 'p'));
    EXPECT_EQ(Extracted(*archive, L"./\u5B89\u88C5.xml"), "cjk");
    std::uint32_t status = 0;
    EXPECT_EQ(Extracted(*archive, L"./mainwnd.xml", &status), "(not found)")
        << "names compare exactly";
    EXPECT_EQ(status, ResourceArchive::kNoArchive);

    const std::string bytes = test::ReadFile(dir / L"skin.7z");
    std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + 20);
    EXPECT_FALSE(SevenZipArchive::Open(truncated));
    EXPECT_FALSE(SevenZipArchive::Open({})) << "nothing to open";
    const auto zip = MakeZip({{"a.xml", "<a/>"}});
    EXPECT_FALSE(SevenZipArchive::Open(zip)) << "a ZIP is not a 7z archive";
    EXPECT_FALSE(ZipArchive::Open(std::vector<std::uint8_t>(bytes.begin(), bytes.end())))
        << "nor the other way round";
}

} // namespace
