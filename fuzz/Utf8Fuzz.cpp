// UTF-8 decoding of arbitrary bytes: valid input round-trips exactly, and the decoded text of
// any input re-encodes to valid UTF-8 that decodes to the same text.
#include "fuzz/FuzzTarget.h"
#include "platform/Utf8.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring text = platform::DecodeUtf8(bytes);
    const std::string encoded = platform::EncodeUtf8(text);
    if (!platform::IsValidUtf8(encoded) || platform::DecodeUtf8(encoded) != text)
        std::abort();
    if (platform::IsValidUtf8(bytes) != (encoded == bytes))
        std::abort();
    return 0;
}
