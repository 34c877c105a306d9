/*
 * A printf-style wide formatter that walks the format once, copying plain characters and parsing
 * each directive into a Directive that a per-conversion writer consumes together with its
 * arguments. All output passes through Output, which counts every character but stores only what
 * fits, so the returned length does not depend on the capacity. Integers and text are laid out
 * here. Floating point, pointers and grouped integers are rebuilt as a C-library directive with
 * numeric width and precision and formatted into a stack buffer. Clamping widths and precisions
 * keeps that buffer large enough.
 */
#include "util/WideFormat.h"

#include "platform/Utf8.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

namespace util {

namespace {

// Counts every character offered but stores one only while a slot stays free for the terminator;
// with a null out it only counts.
class Output {
public:
    Output(wchar_t* out, std::size_t capacity)
        : m_Out(out)
        , m_Capacity(capacity)
    {
    }

    void Put(wchar_t c)
    {
        // With capacity 4, characters land at indices 0 to 2 and index 3 is kept for the NUL.
        if (m_Out && m_Length + 1 < m_Capacity)
            m_Out[m_Length] = c;
        ++m_Length;
    }
    void Put(const wchar_t* text, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            Put(text[i]);
    }
    void Pad(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            Put(L' ');
    }
    // Terminates at the written length, or in the last slot once output was cut short; a capacity
    // of 0 writes nothing. The returned length includes characters that did not fit.
    std::size_t Finish()
    {
        if (m_Out && m_Capacity > 0)
            m_Out[m_Length < m_Capacity ? m_Length : m_Capacity - 1] = L'\0';
        return m_Length;
    }

private:
    wchar_t* m_Out;
    std::size_t m_Capacity;
    std::size_t m_Length = 0;
};

// Char is "hh", Short "h", Long "l", LongLong "ll" or "q", IntMax "j", Size "z", PtrDiff "t",
// LongDouble "L".
enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble };

// A width or precision of -1 means it was not given; a conversion of 0 means the format ended
// inside the directive.
struct Directive {
    std::wstring flags;
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    wchar_t conversion = 0;
    bool leftAligned() const { return flags.find(L'-') != std::wstring::npos; }
};

// Consumes every digit but stops growing once past kMaxFieldWidth, so it cannot overflow. For
// example "99999" reads as 999, which Clamp then cuts to 500.
int ReadNumber(const wchar_t*& p)
{
    int value = 0;
    while (*p >= L'0' && *p <= L'9') {
        if (value <= kMaxFieldWidth)
            value = value * 10 + (*p - L'0');
        ++p;
    }
    return value;
}

int Clamp(int value)
{
    return value > kMaxFieldWidth ? kMaxFieldWidth : value;
}

// Parses the directive after '%'; `p` ends after the conversion character (or at the NUL).
Directive Parse(const wchar_t*& p, std::va_list& args)
{
    Directive d;
    // Flags may repeat and come in any order; they are kept as written and copied into the library
    // directive later.
    while (*p && std::wcschr(L"-+ #0'", *p))
        d.flags.push_back(*p++);
    // A '*' width comes from the next int argument. A negative one means left alignment, with its
    // magnitude as the width, as in C.
    if (*p == L'*') {
        ++p;
        const int width = va_arg(args, int);
        if (width < 0) {
            d.flags.push_back(L'-');
            // INT32_MIN cannot be negated in a 32-bit int, so it maps straight to the limit.
            d.width = width == INT32_MIN ? kMaxFieldWidth : Clamp(-width);
        } else {
            d.width = Clamp(width);
        }
    } else if (*p >= L'0' && *p <= L'9') {
        d.width = Clamp(ReadNumber(p));
    }
    // A '.' with no digits reads as precision 0, as in C; a negative '*' precision counts as not
    // given.
    if (*p == L'.') {
        ++p;
        if (*p == L'*') {
            ++p;
            const int precision = va_arg(args, int);
            d.precision = precision < 0 ? -1 : Clamp(precision);
        } else {
            d.precision = Clamp(ReadNumber(p));
        }
    }
    // Only one length modifier is taken.
    switch (*p) {
    case L'h':
        ++p;
        d.length = Length::Short;
        if (*p == L'h') {
            ++p;
            d.length = Length::Char;
        }
        break;
    case L'l':
        ++p;
        d.length = Length::Long;
        if (*p == L'l') {
            ++p;
            d.length = Length::LongLong;
        }
        break;
    case L'q':
        ++p;
        d.length = Length::LongLong;
        break;
    case L'j':
        ++p;
        d.length = Length::IntMax;
        break;
    case L'z':
        ++p;
        d.length = Length::Size;
        break;
    case L't':
        ++p;
        d.length = Length::PtrDiff;
        break;
    case L'L':
        ++p;
        d.length = Length::LongDouble;
        break;
    default:
        break;
    }
    // At the end of the format the conversion stays 0, and the caller's default branch copies the
    // partial directive out.
    if (*p)
        d.conversion = *p++;
    return d;
}

// The directive rebuilt for the C library with the width and precision as numbers, in a
// buffer on the stack.
struct LibraryFormat {
    // At most '%', 8 flags, 3 width digits, '.', 3 precision digits, 2 modifier letters, the
    // conversion and a NUL: 20 slots.
    wchar_t text[32];
};

// Writes the digits of a non-negative value, most significant first; zero gives "0" because the
// loop body runs once.
void AppendNumber(wchar_t*& out, int value)
{
    wchar_t digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0)
        *out++ = digits[--count];
}

// Only the first eight flags are copied, so the text fits its buffer. Flags "-", width 10,
// precision 3, modifier "L" and conversion 'f' give "%-10.3Lf".
LibraryFormat NumberFormat(const Directive& d, const wchar_t* lengthModifier)
{
    LibraryFormat format{};
    wchar_t* out = format.text;
    *out++ = L'%';
    for (std::size_t i = 0; i < d.flags.size() && i < 8; ++i)
        *out++ = d.flags[i];
    if (d.width >= 0)
        AppendNumber(out, d.width);
    if (d.precision >= 0) {
        *out++ = L'.';
        AppendNumber(out, d.precision);
    }
    while (*lengthModifier)
        *out++ = *lengthModifier++;
    *out++ = d.conversion;
    *out = L'\0';
    return format;
}

// Big enough for any clamped field: the widest long double in fixed notation has 4933 digits.
constexpr std::size_t kNumberBuffer = 4933 + 2 * kMaxFieldWidth + 16;

// Appends whatever the library wrote; a negative result (error or overflow of the buffer) or empty
// output appends nothing.
template <typename Value>
void PutNumber(Output& output, const Directive& d, const wchar_t* lengthModifier, Value value)
{
    wchar_t buffer[kNumberBuffer];
    const LibraryFormat format = NumberFormat(d, lengthModifier);
    const int written = std::swprintf(buffer, kNumberBuffer, format.text, value);
    if (written > 0)
        output.Put(buffer, static_cast<std::size_t>(written));
}

bool HasFlag(const Directive& d, wchar_t flag)
{
    return d.flags.find(flag) != std::wstring::npos;
}

// Integers are most of every log entry; formatting them here spares a C library call each.
// Digit grouping (the "'" flag) is left to the library.
void PutInteger(Output& output, const Directive& d, bool negative, unsigned long long magnitude)
{
    // Grouping is left to the library with "ll". For d and i the signed value is rebuilt as
    // -(m-1)-1 so that m = 2^63 does not overflow long long.
    if (HasFlag(d, L'\'')) {
        if (d.conversion == L'd' || d.conversion == L'i') {
            const long long value = negative ? -static_cast<long long>(magnitude - 1) - 1
                                             : static_cast<long long>(magnitude);
            PutNumber(output, d, L"ll", value);
        } else {
            PutNumber(output, d, L"ll", magnitude);
        }
        return;
    }
    const bool isSigned = d.conversion == L'd' || d.conversion == L'i';
    // Any conversion other than o, x and X, such as u, d and i, is decimal.
    const unsigned base = d.conversion == L'o'                             ? 8u
                          : (d.conversion == L'x' || d.conversion == L'X') ? 16u
                                                                           : 10u;
    const wchar_t* digitSet = d.conversion == L'X' ? L"0123456789ABCDEF" : L"0123456789abcdef";

    wchar_t digits[24];
    int count = 0;
    // Digits are collected least significant first and emitted in reverse; a zero magnitude
    // collects none. The 24 slots hold the 22 octal digits of a 64-bit value.
    for (unsigned long long rest = magnitude; rest > 0; rest /= base)
        digits[count++] = digitSet[rest % base];
    // Precision is the least number of digits; a zero with precision 0 prints no digit.
    const int minimumDigits = d.precision >= 0 ? d.precision : 1;
    // Value 5 with "%.3d": count 1, minimumDigits 3, zeros 2, giving "005".
    int zeros = minimumDigits > count ? minimumDigits - count : 0;
    // With '#', octal forces one leading zero unless precision zeros already give one: 8 prints
    // "010", and 0 with precision 0 prints "0".
    if (base == 8 && HasFlag(d, L'#') && zeros == 0 && (count == 0 || digits[count - 1] != L'0'))
        zeros = 1;

    wchar_t prefix[2];
    int prefixLength = 0;
    // A sign or space appears only for d and i; "0x" or "0X" appears only for hex with '#' and a
    // nonzero value, taking its case from the conversion.
    if (isSigned && negative)
        prefix[prefixLength++] = L'-';
    else if (isSigned && HasFlag(d, L'+'))
        prefix[prefixLength++] = L'+';
    else if (isSigned && HasFlag(d, L' '))
        prefix[prefixLength++] = L' ';
    else if (base == 16 && HasFlag(d, L'#') && magnitude != 0) {
        prefix[prefixLength++] = L'0';
        prefix[prefixLength++] = d.conversion;
    }

    // For -42 with "%6d": prefix 1, zeros 0, count 2, body 3, padding 3, giving "   -42"; with
    // "%06d" the padding turns into zeros, giving "-00042".
    const int body = prefixLength + zeros + count;
    const int width = d.width > body ? d.width : body;
    int padding = width - body;
    // As in C, '-' or a given precision overrides the '0' flag.
    if (HasFlag(d, L'0') && !d.leftAligned() && d.precision < 0) {
        zeros += padding; // zero padding goes between the sign and the digits
        padding = 0;
    }
    if (!d.leftAligned())
        output.Pad(static_cast<std::size_t>(padding));
    output.Put(prefix, static_cast<std::size_t>(prefixLength));
    for (int i = 0; i < zeros; ++i)
        output.Put(L'0');
    while (count > 0)
        output.Put(digits[--count]);
    if (d.leftAligned())
        output.Pad(static_cast<std::size_t>(padding));
}

// The precision cuts the text through CutText before it is measured. Width counts wchar_t units,
// and spaces pad the side away from the alignment.
void PutText(Output& output, const Directive& d, std::wstring_view text)
{
    if (d.precision >= 0)
        text = platform::CutText(text, static_cast<std::size_t>(d.precision));
    const std::size_t width = d.width > 0 ? static_cast<std::size_t>(d.width) : 0;
    const std::size_t padding = width > text.size() ? width - text.size() : 0;
    if (!d.leftAligned())
        output.Pad(padding);
    output.Put(text.data(), text.size());
    if (d.leftAligned())
        output.Pad(padding);
}

// Reads the argument at the type its length modifier names. "hh" and "h" arrive promoted to int
// and are narrowed back before the value is split into sign and magnitude.
void PutSigned(Output& output, const Directive& d, std::va_list& args)
{
    long long value = 0;
    switch (d.length) {
    case Length::Char:
        // "%hhd" prints the argument as a signed char, as C does.
        value = static_cast<signed char>(va_arg(args, int)); // NOLINT(bugprone-signed-char-misuse)
        break;
    case Length::Short:
        value = static_cast<short>(va_arg(args, int));
        break;
    case Length::Long:
        value = va_arg(args, long);
        break;
    case Length::LongLong:
        value = va_arg(args, long long);
        break;
    // The same code as the next branch where intmax_t and ptrdiff_t are both long, not everywhere.
    case Length::IntMax: // NOLINT(bugprone-branch-clone)
        value = static_cast<long long>(va_arg(args, std::intmax_t));
        break;
    case Length::Size:
    case Length::PtrDiff:
        value = static_cast<long long>(va_arg(args, std::ptrdiff_t));
        break;
    default:
        value = va_arg(args, int);
        break;
    }
    const bool negative = value < 0;
    // Negating in unsigned arithmetic gives 2^63 for the smallest long long without overflow.
    const unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                                  : static_cast<unsigned long long>(value);
    PutInteger(output, d, negative, magnitude);
}

// Reading for u, o, x and X mirrors PutSigned, and the value is passed on as never negative.
void PutUnsigned(Output& output, const Directive& d, std::va_list& args)
{
    unsigned long long value = 0;
    switch (d.length) {
    case Length::Char:
        // Narrow values arrive promoted and are cut back, so "%hhx" of 0x1FF prints "ff".
        value = static_cast<unsigned char>(va_arg(args, unsigned));
        break;
    case Length::Short:
        value = static_cast<unsigned short>(va_arg(args, unsigned));
        break;
    case Length::Long:
        value = va_arg(args, unsigned long);
        break;
    case Length::LongLong:
        value = va_arg(args, unsigned long long);
        break;
    // The same code as the next branch where uintmax_t and size_t are both unsigned long.
    case Length::IntMax: // NOLINT(bugprone-branch-clone)
        value = static_cast<unsigned long long>(va_arg(args, std::uintmax_t));
        break;
    case Length::Size: // NOLINT(bugprone-branch-clone)
    case Length::PtrDiff:
        value = va_arg(args, std::size_t);
        break;
    default:
        value = va_arg(args, unsigned);
        break;
    }
    PutInteger(output, d, false, value);
}

} // namespace

// Works on a copy of the argument list, so the caller's list is not advanced and can be passed
// again for a filling pass. A null format formats as empty.
std::size_t FormatWideV(wchar_t* out, std::size_t capacity, const wchar_t* format,
                        std::va_list args)
{
    Output output(out, capacity);
    std::va_list arguments;
    va_copy(arguments, args);
    const wchar_t* p = format ? format : L"";
    while (*p) {
        if (*p != L'%') {
            output.Put(*p++);
            continue;
        }
        const wchar_t* const start = p++;
        // "%%" emits one percent sign and consumes no argument.
        if (*p == L'%') {
            output.Put(L'%');
            ++p;
            continue;
        }
        const Directive d = Parse(p, arguments);
        switch (d.conversion) {
        case L'd':
        case L'i':
            PutSigned(output, d, arguments);
            break;
        case L'u':
        case L'o':
        case L'x':
        case L'X':
            PutUnsigned(output, d, arguments);
            break;
        case L'f':
        case L'F':
        case L'e':
        case L'E':
        case L'g':
        case L'G':
        case L'a':
        case L'A':
            // A float argument arrives promoted to double, so only "L" changes the type read.
            if (d.length == Length::LongDouble)
                PutNumber(output, d, L"L", va_arg(arguments, long double));
            else
                PutNumber(output, d, L"", va_arg(arguments, double));
            break;
        case L'c':
            // The one-character text is rebuilt with precision -1, so a precision cannot cut it
            // away.
            if (d.length == Length::Long) {
                // wint_t as it arrives through "...": promoted where it is narrower than int.
                const wchar_t c = static_cast<wchar_t>(va_arg(arguments, decltype(+std::wint_t{})));
                PutText(output, Directive{d.flags, d.width, -1, d.length, d.conversion}, {&c, 1});
            } else {
                // A narrow byte above 0x7F is not a whole UTF-8 character, so it prints as the
                // replacement character.
                const auto byte = static_cast<unsigned char>(va_arg(arguments, int));
                const wchar_t c =
                    byte < 0x80 ? static_cast<wchar_t>(byte) : platform::kReplacementCharacter;
                PutText(output, Directive{d.flags, d.width, -1, d.length, d.conversion}, {&c, 1});
            }
            break;
        case L's':
            if (d.length == Length::Long) {
                const wchar_t* text = va_arg(arguments, const wchar_t*);
                // A null pointer prints "(null)". Narrow text is decoded from UTF-8 first, so
                // width and precision count wide characters in both branches.
                PutText(output, d, text ? std::wstring_view(text) : std::wstring_view(L"(null)"));
            } else {
                const char* text = va_arg(arguments, const char*);
                PutText(output, d, text ? platform::DecodeUtf8(text) : std::wstring(L"(null)"));
            }
            break;
        case L'p':
            // The pointer is printed by the library, with the directive's flags and width.
            PutNumber(output, d, L"", va_arg(arguments, void*));
            break;
        case L'n':
            // Writing through an argument is never wanted in a log; the argument is skipped.
            (void)va_arg(arguments, void*);
            break;
        default:
            // An unknown conversion, or a directive cut off by the end of the format, is copied
            // from '%' through whatever Parse consumed. Any '*' argument Parse read stays
            // consumed.
            output.Put(start, static_cast<std::size_t>(p - start));
            break;
        }
    }
    va_end(arguments);
    // The full length is returned even when the buffer was too small.
    return output.Finish();
}

// A variadic front end over FormatWideV with the same result.
std::size_t FormatWide(wchar_t* out, std::size_t capacity, const wchar_t* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const std::size_t length = FormatWideV(out, capacity, format, args);
    va_end(args);
    return length;
}

} // namespace util
