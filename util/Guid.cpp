/*
 * Formats a GUID's fields as 32 hexadecimal digits with no separators, each field zero-padded to
 * its full width.
 */
#include "util/Guid.h"

#include "platform/Guid.h"
#include "util/WideFormat.h"

std::wstring NewGuidText()
{
    return FormatGuidText(platform::NewGuid());
}

std::wstring FormatGuidText(const platform::Guid& guid)
{
    // The 50 characters hold the 32 digits and the terminator. The returned length, not the
    // buffer's end, sets the string's size. For example, data2 of 0xAB gives "00AB".
    wchar_t buffer[50];
    const std::size_t length = util::FormatWide(
        buffer, 50, L"%08X%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X", guid.data1,
        static_cast<unsigned>(guid.data2), static_cast<unsigned>(guid.data3),
        static_cast<unsigned>(guid.data4[0]), static_cast<unsigned>(guid.data4[1]),
        static_cast<unsigned>(guid.data4[2]), static_cast<unsigned>(guid.data4[3]),
        static_cast<unsigned>(guid.data4[4]), static_cast<unsigned>(guid.data4[5]),
        static_cast<unsigned>(guid.data4[6]), static_cast<unsigned>(guid.data4[7]));
    return std::wstring(buffer, length);
}
