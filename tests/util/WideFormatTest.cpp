/*
 * Compares util::FormatWide, a printf-style wide formatter that only measures when given no
 * buffer, with the C library's swprintf across numbers, text, odd formats and short buffers.
 */
#include "util/WideFormat.h"

#include "support/TestSupport.h"

#include <cwchar>
#include <gtest/gtest.h>
#include <string>

namespace {

// Formats twice: once with a null buffer to get the length, and once into a buffer of that length
// plus one filled with '#'. A missing terminator or a length mismatch therefore shows up.
std::wstring Format(const wchar_t* format, auto... args)
{
    const std::size_t length = util::FormatWide(nullptr, 0, format, args...);
    std::wstring text(length + 1, L'#');
    EXPECT_EQ(util::FormatWide(text.data(), text.size(), format, args...), length)
        << "measuring and formatting agree";
    EXPECT_EQ(text[length], L'\0');
    text.resize(length);
    return text;
}

template <typename... Args>
std::wstring Library(const wchar_t* format, Args... args)
{
    wchar_t buffer[1024];
    // swprintf returns a negative value on error or truncation, which becomes "<error>" so that it
    // cannot match.
    const int length = std::swprintf(buffer, 1024, format, args...);
    return length < 0 ? std::wstring(L"<error>")
                      : std::wstring(buffer, static_cast<std::size_t>(length));
}

TEST(WideFormatTest, NumbersMatchTheCLibrary)
{
    EXPECT_EQ(Format(L"%05d|%-4d|%+d|% d|%x|%#X|%o", 42, 7, 3, 4, 255u, 255u, 8u),
              Library(L"%05d|%-4d|%+d|% d|%x|%#X|%o", 42, 7, 3, 4, 255u, 255u, 8u));
    // %hd and %hhu narrow their argument: 70000 - 65536 gives 4464, and 300 - 256 gives 44.
    EXPECT_EQ(Format(L"%ld %lld %lu %zu %hd %hhu", -5L, -6LL, 7UL, std::size_t{8},
                     static_cast<int>(70000), 300),
              L"-5 -6 7 8 4464 44");
    EXPECT_EQ(Format(L"%f %.2f %e %g %10.3f|%-8.1f|", 1.5, 2.345, 1e10, 0.0001, 3.14159, -2.5),
              Library(L"%f %.2f %e %g %10.3f|%-8.1f|", 1.5, 2.345, 1e10, 0.0001, 3.14159, -2.5));
    EXPECT_EQ(Format(L"%*d|%-*d|%.*f", 5, 1, 3, 2, 1, 9.87), L"    1|2  |9.9");
    EXPECT_EQ(Format(L"%Lf", 1.25L), L"1.250000");
}

TEST(WideFormatTest, IntegersMatchTheCLibraryForEveryFlagCombination)
{
    const wchar_t* formats[] = {L"%d",   L"%5d",     L"%-5d|",    L"%05d",   L"%+d",  L"% d",
                                L"%.3d", L"%8.3d",   L"%-+8.3d|", L"%08.3d", L"%.0d", L"%+05d",
                                L"%x",   L"%#x",     L"%#08X",    L"%o",     L"%#o",  L"%#.0o",
                                L"%u",   L"%-#10x|", L"%5.0u|",   L"%'d"};
    const long long values[] = {0, 1, -1, 42, -42, 123456789, -2147483647LL - 1, 2147483647};
    for (const wchar_t* format : formats) {
        for (long long value : values) {
            // Adds ll before the conversion letter, so "%-+8.3d|" becomes "%-+8.3lld|" and the
            // long long values are read at full width.
            const std::wstring lengthFormat =
                std::wstring(format).insert(std::wstring(format).find_first_of(L"dxXou"), L"ll");
            // Unsigned formats get the values cast, so -1 prints as 18446744073709551615 under
            // %llu.
            const bool isSigned = std::wstring(format).find(L'd') != std::wstring::npos;
#ifdef _WIN32
            // Windows' C libraries print nothing here (checked below).
            if (std::wstring(format) == L"%#.0o" && value == 0)
                continue;
#endif
            if (isSigned)
                EXPECT_EQ(Format(lengthFormat.c_str(), value), Library(lengthFormat.c_str(), value))
                    << test::Utf8(format) << " " << value;
            else
                EXPECT_EQ(Format(lengthFormat.c_str(), static_cast<unsigned long long>(value)),
                          Library(lengthFormat.c_str(), static_cast<unsigned long long>(value)))
                    << test::Utf8(format) << " " << value;
        }
    }
    EXPECT_EQ(Format(L"%#.0llo", 0ULL), L"0") << "the # flag makes the first digit a zero";
    EXPECT_EQ(Format(L"%lld|%llu", -9223372036854775807LL - 1, 18446744073709551615ULL),
              L"-9223372036854775808|18446744073709551615");
}

TEST(WideFormatTest, TextArgumentsWideNarrowAndCharacters)
{
    EXPECT_EQ(Format(L"[%ls][%s][%5ls][%-5s][%.2ls]", L"\u5B89\u88C5", "\xE4\xB8\x8B", L"ab", "cd",
                     L"xyz"),
              L"[\u5B89\u88C5][\u4E0B][   ab][cd   ][xy]");
    EXPECT_EQ(
        Format(L"%ls|%s", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr)),
        L"(null)|(null)");
    EXPECT_EQ(Format(L"%c%lc%3c", 'a', static_cast<std::wint_t>(L'\u4E0B'), 'b'), L"a\u4E0B  b");
}

TEST(WideFormatTest, OddFormatsNeverFail)
{
    int untouched = 5;
    // The pointer argument is consumed but not written.
    EXPECT_EQ(Format(L"a%nb", &untouched), L"ab");
    EXPECT_EQ(untouched, 5) << "%n writes nothing";
    EXPECT_EQ(Format(L"100%% %y %"), L"100% %y %");
    // Widths and precisions beyond util::kMaxFieldWidth are clamped to it instead of failing; the
    // precision case gives "1." followed by that many digits.
    EXPECT_EQ(Format(L"%999999999d", 1).size(), static_cast<std::size_t>(util::kMaxFieldWidth));
    EXPECT_EQ(Format(L"%.999999999f", 1.0).size(), 2u + util::kMaxFieldWidth);
    // 1e308 prints as 309 integer digits, a point and six decimals: 316 characters.
    EXPECT_EQ(Format(L"%f", 1e308).size(), 316u);
    std::wstring widest(5000, L'\0');
    // The reference comes from swprintf into 5000 characters and is checked to run past 4000, so a
    // long double wider than any fixed field must still come out whole.
    widest.resize(
        static_cast<std::size_t>(std::swprintf(widest.data(), widest.size(), L"%Lf", 1e4000L)));
    EXPECT_EQ(Format(L"%Lf", 1e4000L), widest);
    EXPECT_GT(widest.size(), 4000u);
}

TEST(WideFormatTest, SmallBuffersAreCutButTheFullLengthIsReported)
{
    wchar_t buffer[4];
    // The text "1234-abc" needs 8 characters; the buffer keeps the first three and a terminator
    // while the full length is returned.
    EXPECT_EQ(util::FormatWide(buffer, 4, L"%d-%ls", 1234, L"abc"), 8u);
    EXPECT_EQ(std::wstring(buffer), L"123");
}

} // namespace
