#include "platform/CommandLineSplit.h"

namespace platform {

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

} // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view line)
{
    std::vector<std::wstring> arguments;
    std::size_t i = 0;

    // The program path: no escapes; quotes only group.
    if (i < line.size()) {
        std::wstring program;
        if (line[i] == L'"') {
            ++i;
            while (i < line.size() && line[i] != L'"')
                program.push_back(line[i++]);
            if (i < line.size())
                ++i; // the closing quote
        } else {
            while (i < line.size() && !IsBlank(line[i]))
                program.push_back(line[i++]);
        }
        arguments.push_back(std::move(program));
    }

    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i == line.size())
        return arguments;

    std::wstring current;
    int quotes = 0; // odd while inside quotes
    std::size_t backslashes = 0;
    while (i < line.size()) {
        const wchar_t c = line[i];
        if (IsBlank(c) && quotes == 0) {
            arguments.push_back(std::move(current));
            current.clear();
            backslashes = 0;
            while (i < line.size() && IsBlank(line[i]))
                ++i;
            if (i == line.size())
                return arguments;
            continue;
        }
        if (c == L'\\') {
            current.push_back(c);
            ++backslashes;
            ++i;
            continue;
        }
        if (c == L'"') {
            // 2n backslashes: n of them and a quote that toggles quoting;
            // 2n+1 backslashes: n of them and a literal quote.
            current.resize(current.size() - backslashes / 2);
            if (backslashes % 2 == 0) {
                ++quotes;
            } else {
                current.back() = L'"';
            }
            backslashes = 0;
            ++i;
            // A run of quotes: every third one is a literal quote.
            while (i < line.size() && line[i] == L'"') {
                if (++quotes == 3) {
                    current.push_back(L'"');
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2)
                quotes = 0;
            continue;
        }
        current.push_back(c);
        backslashes = 0;
        ++i;
    }
    arguments.push_back(std::move(current));
    return arguments;
}

} // namespace platform

namespace platform {

std::wstring QuoteArgument(std::wstring_view argument, bool alwaysQuoted)
{
    if (!alwaysQuoted && !argument.empty() &&
        argument.find_first_of(L" \t\"") == std::wstring_view::npos)
        return std::wstring(argument);
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // n backslashes before a literal quote become 2n + 1.
            quoted.append(2 * backslashes + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    // Backslashes before the closing quote are doubled, so that it still closes.
    quoted.append(2 * backslashes, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring QuoteProgram(std::wstring_view path, bool alwaysQuoted)
{
    if (!alwaysQuoted && !path.empty() && path.find_first_of(L" \t") == std::wstring_view::npos &&
        path.front() != L'"')
        return std::wstring(path);
    // A quote would end the program part early and spill the rest of the path into the
    // arguments: it is left out of the text (the program itself is given apart).
    std::wstring quoted = L"\"";
    for (const wchar_t c : path)
        if (c != L'"')
            quoted.push_back(c);
    return quoted + L"\"";
}

} // namespace platform
