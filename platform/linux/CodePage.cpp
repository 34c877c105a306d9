/*
 * Converts between wide strings and byte strings in a given code page. UTF-8 goes through the
 * UTF-8 helpers, and every other code page goes through iconv. The system code page is the codeset
 * of the user's locale, read once and cached; a UTF-8 or ASCII codeset also takes the UTF-8 path.
 * Converter wraps one iconv handle and converts a whole buffer in fixed-size chunks, failing on
 * any unconvertible byte. ScopedUtf8Characters switches the calling thread to a UTF-8 C locale for
 * its lifetime and restores the previous one afterwards.
 */
#include "platform/CodePage.h"

#include "platform/Utf8.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <vector>

namespace platform {

namespace {

// The codeset of the user's locale (LANG, LC_ALL, LC_CTYPE), read without touching the
// process's global locale.
std::string ReadLocaleCodeset()
{
    // The empty name takes the locale from the environment; when none can be made, the ASCII
    // codeset name is returned, which IsUtf8OrAscii then maps to UTF-8.
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return "ANSI_X3.4-1968";
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset;
}

bool IsUtf8OrAscii(const std::string& codeset)
{
    // The C locale's ASCII is treated as UTF-8: file names on this platform are UTF-8 by
    // convention, and ASCII would make every non-ASCII path unconvertible.
    return codeset == "UTF-8" || codeset == "utf8" || codeset == "ANSI_X3.4-1968" ||
           codeset == "ASCII";
}

// nullopt: UTF-8 applies; otherwise the iconv name of the code page.
std::optional<std::string> IconvNameOf(unsigned codePage)
{
    if (codePage == kCodePageUtf8)
        return std::nullopt;
    if (codePage == kCodePageSystem) {
        const std::string codeset = SystemCodeset();
        if (IsUtf8OrAscii(codeset))
            return std::nullopt;
        return codeset;
    }
    // Any other number becomes "CP" plus the number, e.g. 1252 gives "CP1252"; a name iconv
    // doesn't know makes the converter fail to open, and the conversion then gives nothing.
    return "CP" + std::to_string(codePage);
}

class Converter {
public:
    Converter(const std::string& to, const std::string& from)
        : m_Handle(iconv_open(to.c_str(), from.c_str()))
    {
    }
    ~Converter()
    {
        if (IsOpen())
            iconv_close(m_Handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // (iconv_open's failure value is the handle -1.)
    bool IsOpen() const
    {
        return m_Handle != reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
    }

    // Converts all of `input`; false when any byte can't be converted.
    bool Convert(const char* input, std::size_t inputBytes, std::string& output)
    {
        output.clear();
        char* in = const_cast<char*>(input);
        std::size_t inLeft = inputBytes;
        // Output goes through a 4 KiB chunk: on E2BIG the filled part is appended and the loop
        // continues with the rest of the input, while any other error, such as an invalid or
        // incomplete sequence, fails the whole conversion.
        std::vector<char> chunk(4096);
        while (true) {
            char* out = chunk.data();
            std::size_t outLeft = chunk.size();
            const std::size_t result =
                iconv(m_Handle, inLeft ? &in : nullptr, &inLeft, &out, &outLeft);
            output.append(chunk.data(), chunk.size() - outLeft);
            if (result != static_cast<std::size_t>(-1)) {
                if (inLeft == 0)
                    break;
                continue;
            }
            if (errno != E2BIG)
                return false;
        }
        return true;
    }

private:
    iconv_t m_Handle;
};

} // namespace

ScopedUtf8Characters::ScopedUtf8Characters()
    : m_Locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)))
    , m_Previous(nullptr)
{
    // Without a C.UTF-8 locale nothing is switched, and the destructor then leaves the thread's
    // locale alone.
    if (m_Locale)
        m_Previous = uselocale(static_cast<locale_t>(m_Locale));
}

ScopedUtf8Characters::~ScopedUtf8Characters()
{
    if (!m_Locale)
        return;
    uselocale(static_cast<locale_t>(m_Previous));
    freelocale(static_cast<locale_t>(m_Locale));
}

std::string SystemCodeset()
{
    // Read once on the first call and kept for the process; later changes to the environment are
    // not seen.
    static const std::string codeset = ReadLocaleCodeset();
    return codeset;
}

std::optional<std::wstring> MultiByteToWide(std::string_view bytes, unsigned codePage)
{
    const auto iconvName = IconvNameOf(codePage);
    if (!iconvName)
        return DecodeUtf8(bytes);
    Converter converter("WCHAR_T", *iconvName);
    if (!converter.IsOpen())
        return std::nullopt;
    std::string wideBytes;
    if (!converter.Convert(bytes.data(), bytes.size(), wideBytes))
        return std::nullopt;
    // iconv's WCHAR_T output is native wchar_t bytes, so the byte count divided by sizeof(wchar_t)
    // is the character count, and the bytes are copied straight in.
    std::wstring text(wideBytes.size() / sizeof(wchar_t), L'\0');
    wideBytes.copy(reinterpret_cast<char*>(text.data()), text.size() * sizeof(wchar_t));
    return text;
}

std::optional<std::string> WideToMultiByte(std::wstring_view text, unsigned codePage)
{
    const auto iconvName = IconvNameOf(codePage);
    if (!iconvName)
        return EncodeUtf8(text);
    Converter converter(*iconvName, "WCHAR_T");
    if (!converter.IsOpen())
        return std::nullopt;
    std::string narrow;
    if (!converter.Convert(reinterpret_cast<const char*>(text.data()),
                           text.size() * sizeof(wchar_t), narrow))
        return std::nullopt;
    return narrow;
}

} // namespace platform
