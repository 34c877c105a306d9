// Image files of any shape: a decoded image of consistent size, or nothing.
#include "fuzz/FuzzTarget.h"
#include "uikit/resources/ImageDecoder.h"

#include <cstdlib>

using namespace uikit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto image = DecodeImage(data, size, 0xFFFF00FF);
    if (image && image->pixels.size() != static_cast<std::size_t>(image->width) * image->height * 4)
        std::abort();
    return 0;
}
