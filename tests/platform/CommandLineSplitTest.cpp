#include "platform/CommandLineSplit.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    std::wstring line;
    std::vector<std::wstring> arguments;
};

TEST(CommandLineSplitTest, FollowsTheWindowsRules)
{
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

} // namespace
