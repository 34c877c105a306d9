/*
 * Checks that SplitCommandLine breaks a command line into arguments by the Windows rules. It also
 * checks that QuoteArgument and QuoteProgram produce text that splits back exactly. The first
 * argument is the program path: it runs to its closing quote and takes no backslash escapes. Later
 * arguments treat a run of backslashes before a quote as escapes.
 */
#include "platform/CommandLineSplit.h"

#include <gtest/gtest.h>
#include <random>

namespace {

struct SplitCase {
    std::wstring line;
    std::vector<std::wstring> arguments;
};

TEST(CommandLineSplitTest, FollowsTheWindowsRules)
{
    // In a\\\"b, the three backslashes before the quote give one literal backslash and a literal
    // quote. In a\\\\"b, four give two backslashes, and the quote opens a quoted span that takes
    // in the blank. Backslashes that are not before a quote, as in a\\\b, stay as they are.
    const SplitCase cases[] = {
        {L"", {}},
        {L"setup.exe", {L"setup.exe"}},
        {LR"("C:\Program Files\setup.exe" /S)", {LR"(C:\Program Files\setup.exe)", L"/S"}},
        {LR"(C:\a\b.exe  one	two )", {LR"(C:\a\b.exe)", L"one", L"two"}},
        // The program path takes no escapes.
        {LR"("C:\dir\\" x)", {LR"(C:\dir\\)", L"x"}},
        {LR"(p "a b" c)", {L"p", L"a b", L"c"}},
        {LR"(p -instdir="C:\My Folder" /D=C:\x)",
         {L"p", LR"(-instdir=C:\My Folder)", LR"(/D=C:\x)"}},
        {LR"(p a\\\b d"e f"g h)", {L"p", LR"(a\\\b)", L"de fg", L"h"}},
        {LR"(p a\\\"b c d)", {L"p", LR"(a\"b)", L"c", L"d"}},
        {LR"(p a\\\\"b c" d e)", {L"p", LR"(a\\b c)", L"d", L"e"}},
        {LR"(p "" x)", {L"p", L"", L"x"}},
        {LR"(p """ x)", {L"p", L"\"", L"x"}},
        {LR"(p "unterminated arg)", {L"p", L"unterminated arg"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.arguments)
            << std::string(c.line.begin(), c.line.end());
}

TEST(CommandLineSplitTest, QuotingIsTheExactInverseOfSplitting)
{
    // Ordinary paths keep the text they always had.
    EXPECT_EQ(platform::QuoteArgument(L"/opt/Tovanel"), L"/opt/Tovanel");
    EXPECT_EQ(platform::QuoteArgument(L"/opt/Tovanel", true), L"\"/opt/Tovanel\"");
    EXPECT_EQ(platform::QuoteProgram(L"/tmp/un.exe"), L"/tmp/un.exe");
    EXPECT_EQ(platform::QuoteProgram(L"/tmp/a b/un.exe"), L"\"/tmp/a b/un.exe\"");
    EXPECT_EQ(platform::QuoteArgument(LR"(C:\dir\)", true), LR"("C:\dir\\")");
    EXPECT_EQ(platform::QuoteArgument(LR"(say "hi")"), LR"("say \"hi\"")");

    // Any text at all: blanks, tabs, quotes, backslash runs, line feeds, non-ASCII, empty.
    const std::wstring alphabet = L"ab \t\"\\\n/\u5B89\U0001F600=";
    // The fixed seed makes the 20000 random strings repeat from run to run. So the round number
    // that ASSERT_EQ prints on failure names the same text every time.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<std::size_t> length(0, 12);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int round = 0; round < 20000; ++round) {
        std::wstring text;
        for (std::size_t n = length(random); n > 0; --n)
            text.push_back(alphabet[pick(random)]);
        const bool always = round % 2 == 0;
        const std::wstring line = L"prog " + platform::QuoteArgument(text, always) + L" " +
                                  platform::QuoteArgument(L"-instdir=" + text) + L" /S";
        const std::vector<std::wstring> expected = {L"prog", text, L"-instdir=" + text, L"/S"};
        ASSERT_EQ(platform::SplitCommandLine(line), expected) << round;
        // QuoteProgram is tried only on text without quotes, since the program path takes no
        // escapes and so cannot carry a quote through splitting.
        if (text.find(L'"') == std::wstring::npos) {
            const std::wstring program = platform::QuoteProgram(text, always) + L" x";
            ASSERT_EQ(platform::SplitCommandLine(program), (std::vector<std::wstring>{text, L"x"}))
                << round;
        }
    }
}

} // namespace
