// 7z archives of any shape: open (decoding what can be decoded), find and extract; never a
// crash, leak or read out of bounds.
#include "fuzz/FuzzTarget.h"
#include "uikit/resources/ResourceArchive.h"
#include "uikit/resources/SevenZipArchive.h"

#include <vector>

using namespace uikit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto archive = SevenZipArchive::Open(std::vector<std::uint8_t>(data, data + size));
    if (!archive)
        return 0;
    ResourceArchive::Entry entry;
    if (archive->Find(L"./MainWnd.xml", entry) == ResourceArchive::kOk &&
        entry.size <= (1u << 20)) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(entry.size));
        archive->Extract(entry.index, buffer.data(), buffer.size());
    }
    return 0;
}
