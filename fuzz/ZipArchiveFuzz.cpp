// ZIP archives of any shape: open, then find and extract every entry into a buffer of its
// claimed size (capped as the markup loader caps it); never a crash or a read out of bounds.
#include "fuzz/FuzzTarget.h"
#include "uikit/resources/ResourceArchive.h"
#include "uikit/resources/ZipArchive.h"

#include <vector>

using namespace uikit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto archive = ZipArchive::Open(std::vector<std::uint8_t>(data, data + size));
    if (!archive)
        return 0;
    for (const wchar_t* name : {L"MainWnd.xml", L"a", L"skin/bg.png"}) {
        ResourceArchive::Entry entry;
        if (archive->Find(name, entry) != ResourceArchive::kOk || entry.size > (1u << 20))
            continue;
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(entry.size));
        archive->Extract(entry.index, buffer.data(), buffer.size());
    }
    for (std::uint32_t index = 0; index < 4; ++index) {
        std::vector<std::uint8_t> buffer(64);
        archive->Extract(index, buffer.data(), buffer.size());
    }
    return 0;
}
