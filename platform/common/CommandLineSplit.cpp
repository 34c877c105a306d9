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
