// Image descriptions of any shape parse without a crash, and what they give stays in range.
#include "fuzz/FuzzTarget.h"
#include "platform/Utf8.h"
#include "uikit/render/ImageDescription.h"

#include <cstdlib>

using namespace uikit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::wstring text =
        platform::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const ImageDescription description = ParseImageDescription(text);
    for (int value : {description.corner.left, description.corner.bottom, description.dest.right})
        if (value > (1 << 24) || value < -(1 << 24))
            std::abort();
    return 0;
}
