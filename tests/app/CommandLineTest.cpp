/*
 * Checks how ParseCommandLine turns arguments into a map from switch to value. Each argument is
 * split at its first equals sign, a missing value becomes empty, the first of repeated keys is
 * kept, and keys keep their case. It accepts a vector of arguments, a whole command-line string,
 * or nothing, in which case it reads the running process's own arguments.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineTest, SwitchesSplitAtTheFirstEqualsAndTheFirstOccurrenceWins)
{
    const CommandLineMap switches = ParseCommandLine(std::vector<std::wstring>{
        L"/opt/setup/TovanelSetup", L"-instcmd=/x=1", L"-downloadurl=http://a",
        L"-downloadurl=http://b", L"-ischecknet", L"plain", L"-DOWNLOADTYPE=2", L"-=v", L""});
    // The program path is an entry like any other, and the empty key from "-=v" and the empty
    // argument are both kept.
    const CommandLineMap expected{
        {L"/opt/setup/TovanelSetup", L""},
        {L"-instcmd", L"/x=1"},
        {L"-downloadurl", L"http://a"},
        {L"-ischecknet", L""},
        {L"plain", L""},
        {L"-DOWNLOADTYPE", L"2"},
        {L"-", L"v"},
        {L"", L""},
    };
    EXPECT_EQ(switches, expected);
}

TEST(CommandLineTest, ProgramPathIsParsedLikeAnyOtherArgument)
{
    EXPECT_EQ(ParseCommandLine(std::vector<std::wstring>{L"-odd=path"}).at(L"-odd"), L"path");
}

TEST(CommandLineTest, AWholeCommandLineLosesItsQuotes)
{
    const CommandLineMap switches = ParseCommandLine(
        std::wstring(LR"("C:\Program Files\setup.exe" -instcmd="/a b" -downloadtype=2)"));
    EXPECT_EQ(switches.at(L"-instcmd"), L"/a b");
    EXPECT_EQ(switches.at(L"-downloadtype"), L"2");
    // Quotes around an argument are removed, so a path containing a space stays a single key.
    EXPECT_TRUE(switches.count(LR"(C:\Program Files\setup.exe)"));
}

TEST(CommandLineTest, TheProcessArgumentsStartWithThisProgram)
{
    const CommandLineMap switches = ParseCommandLine();
    ASSERT_FALSE(switches.empty());
    bool found = false;
    for (const auto& [key, value] : switches)
        found = found || key.find(L"unit_tests") != std::wstring::npos;
    EXPECT_TRUE(found);
}

} // namespace
