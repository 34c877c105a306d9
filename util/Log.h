#pragma once

#include <cstddef>

// The diagnostic log: every entry goes at once to the debugger-output channel, prefixed with
// process id, thread id, local time, the logging function and the source line:
//
//   <P01234><T01240><2024-03-07 09:05:03.007>(CurlClient::Start)<0042>: end download
//
// LogLine(format, args...) ends the entry with "\r\n"; LogRaw(format, args...) emits exactly
// what the format gives. Formats are wide literals in the manner of swprintf ("%ls" for a wide
// string argument). Logging never fails towards the caller.

// Formats one complete entry and emits it in one write. Returns nothing, fails silently.
void WriteDebugOutput(const wchar_t* format, ...);

#define TOVANEL_LOG_PREFIX_FORMAT L"<P%05d><T%05d><%04d-%02d-%02d %02d:%02d:%02d.%03d>(%ls)<%04d>: "

#define TOVANEL_LOG_ENTRY(format, ...)                                                             \
    do {                                                                                           \
        static constexpr auto tovanelLogFunction =                                                 \
            ::util::log_detail::QualifiedFunctionName(__PRETTY_FUNCTION__);                        \
        const auto tovanelLogContext = ::util::log_detail::CurrentEntryContext();                  \
        ::WriteDebugOutput(TOVANEL_LOG_PREFIX_FORMAT format, tovanelLogContext.processId,          \
                           tovanelLogContext.threadId, tovanelLogContext.year,                     \
                           tovanelLogContext.month, tovanelLogContext.day, tovanelLogContext.hour, \
                           tovanelLogContext.minute, tovanelLogContext.second,                     \
                           tovanelLogContext.millisecond, tovanelLogFunction.text,                 \
                           __LINE__ __VA_OPT__(, ) __VA_ARGS__);                                   \
    } while (0)

#define LogLine(format, ...) TOVANEL_LOG_ENTRY(format L"\r\n" __VA_OPT__(, ) __VA_ARGS__)
#define LogRaw(format, ...) TOVANEL_LOG_ENTRY(format __VA_OPT__(, ) __VA_ARGS__)

namespace util::log_detail {

struct EntryContext {
    int processId;
    int threadId;
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
    int millisecond;
};

EntryContext CurrentEntryContext();

template <std::size_t N>
struct FunctionName {
    wchar_t text[N]{};
};

// Turns the compiler's full signature into the qualified name "Class::Method": the return type,
// parameter lists, qualifiers and template arguments in brackets go; a call operator is named
// by its class, so a callback object inside a method logs as "Class::Method::Callback".
//   "static unsigned int Utils::Thread::CallBack(void*)"        -> "Utils::Thread::CallBack"
//   "void CDownloadInstaller::Start()::Stage::operator()(int) const"
//                                                      -> "CDownloadInstaller::Start::Stage"
template <std::size_t N>
constexpr FunctionName<N> QualifiedFunctionName(const char (&signature)[N])
{
    // The name starts after the last blank outside brackets before the first parameter list.
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        const char c = signature[i];
        if (c == '<' || c == '[')
            ++depth;
        else if ((c == '>' || c == ']') && depth > 0)
            --depth;
        else if (c == '(' && depth == 0)
            break;
        else if (c == ' ' && depth == 0)
            start = i + 1;
    }
    FunctionName<N> name;
    std::size_t length = 0;
    int parentheses = 0;
    for (std::size_t i = start; i + 1 < N; ++i) {
        const char c = signature[i];
        if (c == '(') {
            ++parentheses;
            continue;
        }
        if (c == ')') {
            if (parentheses > 0)
                --parentheses;
            continue;
        }
        if (parentheses > 0)
            continue;
        if (c == ' ')
            break; // " const", " [with T = ...]"
        name.text[length++] = static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    constexpr char kCallOperator[] = "::operator";
    constexpr std::size_t kCallOperatorLength = sizeof kCallOperator - 1;
    if (length > kCallOperatorLength) {
        bool isCallOperator = true;
        for (std::size_t k = 0; k < kCallOperatorLength; ++k)
            if (name.text[length - kCallOperatorLength + k] !=
                static_cast<wchar_t>(kCallOperator[k]))
                isCallOperator = false;
        if (isCallOperator)
            length -= kCallOperatorLength;
    }
    name.text[length] = L'\0';
    return name;
}

} // namespace util::log_detail
