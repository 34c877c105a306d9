// Child processes for real: the fake package program, copied into a temporary folder and driven
// by its script, and on Windows the system's command interpreter and a program with a window.
#include "platform/Process.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "support/Reports.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <tlhelp32.h>
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Reads until ReadOutput returns 0 (end of output) or a negative value (failure); only the end is
// expected.
std::string ReadAll(platform::Process& process)
{
    std::string output;
    char buffer[1000];
    long got = 0;
    while ((got = process.ReadOutput(buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(got));
    EXPECT_EQ(got, 0) << "the output ends, not fails";
    return output;
}

// Each test gets its own m_Dir, so fake programs and their script and .args files do not meet
// those of other tests.
class ProcessTest : public ::testing::Test {
protected:
    // The fake program as `name` in the temporary folder, with its script.
    std::wstring Program(const std::wstring& name, const std::string& script)
    {
        const std::wstring path = m_Dir / name;
        test::InstallFakeProgram(path, script);
        return path;
    }

    test::TempDir m_Dir;
};

TEST_F(ProcessTest, ArgumentsReachTheChildAsTheyWereGiven)
{
    // Blanks, quotes, backslashes before quotes and at the end, empty arguments: what the
    // Windows command line must carry through its quoting rules.
    const std::vector<std::vector<std::wstring>> cases = {
        {L"plain", L"two words", L""},
        {L"quote\"inside", L"\"", L"\"\"", L"\"quoted\""},
        {L"back\\slash", L"trail\\", L"trail blank \\", L"\\\\server\\share\\"},
        {L"a\\\"b", L"a\\\\\"b", L"\\\"leading", L"x\\\\"},
        {L"\ttab", L"  lead and trail  ", L"-instdir=C:\\My Apps\\", L"/D=C:\\x y"},
        {},
    };
    // The program's own path has a blank in it, which the command line must also quote.
    test::MakeFolder(m_Dir / L"My Apps");
    const std::wstring program =
        Program(L"My Apps" + std::wstring(1, platform::kPathSeparator) + L"pkg.exe", "exit 3\n");
    for (const auto& given : cases) {
        // The first argument is the program's path, and it is recorded and compared like the rest.
        std::vector<std::wstring> arguments{program};
        arguments.insert(arguments.end(), given.begin(), given.end());
        platform::Process process;
        std::string error;
        ASSERT_TRUE(process.Start(program, arguments, error)) << error;
        EXPECT_EQ(process.Wait(), 3);
        std::vector<std::string> expected;
        for (const auto& argument : arguments)
            expected.push_back(test::Utf8(argument));
        // Compares what the fake program recorded of its arguments, one string each in UTF-8.
        EXPECT_EQ(test::RecordedArguments(program), expected);
    }
}

TEST_F(ProcessTest, OutputIsReadWhileErrorsAreDroppedAndTheExitCodeComes)
{
    struct Case {
        const char* script;
        std::string output; // empty: only its size is known
        std::size_t size;
        int exitCode;
    };
    // The fake program's filler line, as many times as its flood needs.
    const std::size_t filler = std::string("filler output that no status key starts with\n").size();
    const Case cases[] = {
        {"out hello\\n\nexit 7\n", "hello\n", 6, 7},
        // More than a pipe holds on standard error: the child never waits for a reader there.
        {"flooderr 400000\nout after the errors\nexit 0\n", "after the errors", 16, 0},
        {"out a\\x00b\\r\\n\nexit 255\n", std::string("a\0b\r\n", 5), 5, 255},
        // More than a pipe holds, read in pieces.
        {"flood 300000\n", "", (300000 + filler - 1) / filler * filler, 0},
    };
    const std::wstring program = Program(L"pkg.exe", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        test::WriteFile(program + L".script", c.script);
        platform::Process process;
        std::string error;
        // This form takes only the argument list; the first entry is the program.
        ASSERT_TRUE(process.Start({program}, error)) << error;
        const std::string output = ReadAll(process);
        EXPECT_EQ(output.size(), c.size);
        if (!c.output.empty()) {
            EXPECT_EQ(output, c.output);
        }
        EXPECT_EQ(process.Wait(), c.exitCode);
        // Zero means the child exited by itself rather than being ended by a signal.
        EXPECT_EQ(process.EndingSignal(), 0);
        EXPECT_FALSE(process.IsRunning());
    }
}

TEST_F(ProcessTest, StandardInputIsEmptyUnlessAPipeIsAskedFor)
{
    const std::wstring program = Program(L"pkg.exe", "readin\nout read\n");
    {
        platform::Process process;
        std::string error;
        // Without an input pipe, readin meets an empty input at once and the child goes on.
        ASSERT_TRUE(process.Start({program}, error)) << error;
        EXPECT_EQ(ReadAll(process), "read");
        EXPECT_EQ(process.Wait(), 0);
    }
    platform::Process process;
    std::string error;
    ASSERT_TRUE(process.Start({program}, error, {.inputPipe = true})) << error;
    // With a pipe, the child is still blocked on its input after 300 ms.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(process.IsRunning()) << "the child waits for its input";
    // Closing the pipe gives the child the end of its input, so readin returns.
    process.CloseInput();
    EXPECT_EQ(ReadAll(process), "read");
    EXPECT_EQ(process.Wait(), 0);
}

TEST_F(ProcessTest, AConsoleChildOfItsOwnGroupIsAskedToStopAndEnds)
{
#ifdef _WIN32
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
        GTEST_SKIP() << "Wine 8 delivers no Ctrl+Break to another process group";
#endif
    const std::wstring program = Program(L"pkg.exe", "out up\nsleep 60000\n");
    platform::Process process;
    std::string error;
    ASSERT_TRUE(process.Start({program}, error, {.ownProcessGroup = true})) << error;
    char buffer[16];
    // Reading "up" shows the child is running its script before it is asked to stop.
    ASSERT_EQ(process.ReadOutput(buffer, sizeof buffer), 2);
    const auto asked = Clock::now();
    process.Stop(false);
    // A requested stop is reported like an end by SIGTERM: 128 + 15 = 143.
    EXPECT_EQ(process.Wait(), 128 + SIGTERM);
    EXPECT_EQ(process.EndingSignal(), SIGTERM);
    // Far below the script's 60-second sleep, so the request is what ended it.
    EXPECT_LT(Clock::now() - asked, 10s);
}

TEST_F(ProcessTest, WhatCannotStartIsReported)
{
    test::WriteFile(m_Dir / L"text.exe", "plain text, no program");
    const std::wstring missing = m_Dir / L"missing.exe";
    // Neither a missing file nor a plain text file can start, and each reports why.
    for (const std::wstring& program : {missing, m_Dir / L"text.exe"}) {
        platform::Process process;
        std::string error;
        EXPECT_FALSE(process.Start({program, L"x"}, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(process.Wait(), -1) << "no child to wait for";
    }
    platform::Process process;
    std::string error;
    // An empty argument list and an empty program name are refused as well.
    EXPECT_FALSE(process.Start({}, error));
    EXPECT_FALSE(process.Start(L"", {L""}, error));
}

#ifdef _WIN32

// Checks done every 20 ms until it holds or the timeout (20 s by default) passes.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s)
{
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Whether a process of that file name (the name alone) runs.
bool IsRunning(const std::wstring& fileName)
{
    // Compares only the file name, ignoring case, against each running process's executable.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry))
        found = _wcsicmp(entry.szExeFile, fileName.c_str()) == 0;
    CloseHandle(snapshot);
    return found;
}

// A failed search is recorded but not fatal here; the empty path then makes Start fail.
std::wstring CommandInterpreter()
{
    const std::wstring found = platform::FindProgram(L"cmd");
    EXPECT_FALSE(found.empty());
    return found;
}

class ProcessTreeTest : public ProcessTest {
protected:
    // The command interpreter as the child, running a grandchild that sleeps; once the
    // grandchild is up.
    void StartTree(platform::Process& process)
    {
        // This process's id in the name keeps grandchildren of other test processes running beside
        // this one from matching the name-only IsRunning.
        m_Grandchild = L"grandchild-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
        const std::wstring grandchild = Program(m_Grandchild, "sleep 60000\n");
        std::string error;
        ASSERT_TRUE(process.Start({CommandInterpreter(), L"/c", grandchild}, error)) << error;
        // The fake program writes its .args file once it runs, which shows the grandchild is up.
        ASSERT_TRUE(Eventually([&] { return test::Exists(grandchild + L".args"); }));
        ASSERT_TRUE(IsRunning(m_Grandchild));
    }

    std::wstring m_Grandchild;
};

TEST_F(ProcessTreeTest, AForcedStopEndsTheChildAndEverythingItStarted)
{
    platform::Process process;
    StartTree(process);
    process.Stop(true);
    // A forced stop is reported like SIGKILL: 128 + 9 = 137.
    EXPECT_EQ(process.Wait(), 137);
    EXPECT_EQ(process.EndingSignal(), 9);
    // The grandchild was started by the command interpreter, not by us, and must end too.
    EXPECT_TRUE(Eventually([&] { return !IsRunning(m_Grandchild); }, 10s));
}

TEST_F(ProcessTreeTest, ADescendantHoldingTheOutputKeepsTheReaderOnlyBriefly)
{
    platform::Process process;
    StartTree(process);
    // The child ends by another's hand; the grandchild lives on with the output pipe.
    const HANDLE child = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process.Id()));
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(TerminateProcess(child, 5));
    CloseHandle(child);
    const auto ended = Clock::now();
    char buffer[64];
    // The grandchild still holds the output pipe, so the read ends only after kDrainAfterEndMs;
    // the checks allow 500 ms early and 5 s late.
    EXPECT_EQ(process.ReadOutput(buffer, sizeof buffer), 0);
    const auto waited = Clock::now() - ended;
    EXPECT_GE(waited, std::chrono::milliseconds(platform::Process::kDrainAfterEndMs - 500));
    EXPECT_LT(waited, std::chrono::milliseconds(platform::Process::kDrainAfterEndMs + 5000));
    EXPECT_EQ(process.Wait(), 5);
    EXPECT_EQ(process.EndingSignal(), 0) << "not ended by us";
    EXPECT_TRUE(IsRunning(m_Grandchild));

    // The job outlives the child: a forced stop still ends the rest of the tree.
    process.Stop(true);
    // Stop still reaches the grandchild even though the child has already been waited for.
    EXPECT_TRUE(Eventually([&] { return !IsRunning(m_Grandchild); }, 10s));
}

TEST_F(ProcessTest, AChildWithAWindowIsAskedToCloseIt)
{
    const std::wstring notepad = platform::FindProgram(L"notepad");
    ASSERT_FALSE(notepad.empty());
    platform::Process process;
    std::string error;
    ASSERT_TRUE(process.Start({notepad}, error)) << error;
    // Until its main window is there (hidden, as every child of ours starts).
    const auto hasWindow = [&] {
        // Passed to the callback through LPARAM; found is set by any captioned window owned by the
        // child.
        struct Search {
            DWORD process;
            bool found;
        } search{static_cast<DWORD>(process.Id()), false};
        EnumWindows(
            [](HWND window, LPARAM context) -> BOOL {
                auto* search = reinterpret_cast<Search*>(context);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
                // WS_CAPTION is two style bits, so both must be set; windows without a caption are
                // not the main window.
                if (owner == search->process && (style & WS_CAPTION) == WS_CAPTION)
                    search->found = true;
                // TRUE keeps the enumeration going over every top-level window.
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    };
    ASSERT_TRUE(Eventually(hasWindow));
    // A stop without force asks the window to close, so notepad exits by itself with code 0.
    process.Stop(false);
    EXPECT_EQ(process.Wait(), 0);
    EXPECT_EQ(process.EndingSignal(), 0) << "it closed by itself";
}

TEST_F(ProcessTest, ProgramsAreFoundInTheFoldersOfPathWithTheirExtensions)
{
    test::TempDir other;
    test::InstallFakeProgram(other / L"tool.exe", "");
    test::WriteFile(other / L"script.cmd", "@echo off\n");
    test::WriteFile(other / L"notes.txt", "");
    test::MakeFolder(other / L"folder.exe");
    // PATH holds a relative entry, an empty one, a quoted folder (m_Dir, with no tool in it) and
    // then the folder with the programs.
    const test::ScopedEnv path(L"PATH", L"relative;;\"" + m_Dir.Path() + L"\";" + other.Path());
    const test::ScopedEnv extensions(L"PATHEXT", L".COM;.EXE;.CMD");
    struct Case {
        std::wstring name;
        std::wstring found;
    };
    const Case cases[] = {
        {L"tool", other / L"tool.exe"},
        {L"TOOL.EXE", other / L"tool.exe"}, // as the folder spells it
        {L"script", other / L"script.cmd"},
        {L"notes.txt", L""}, // not a program's extension
        {L"folder", L""},
        {L"missing", L""},
        {L"C:\\any\\where.exe", L"C:\\any\\where.exe"},
        {L"sub/tool", L"sub/tool"},
        {L"", L""},
    };
    // A name with a folder part is returned as given without a search; a folder named like a
    // program, and files whose extension is not in PATHEXT, are not found.
    for (const auto& c : cases)
        EXPECT_EQ(platform::FindProgram(c.name), c.found) << test::Utf8(c.name);

    // A batch file is not started: its interpreter would read the arguments its own way.
    platform::Process process;
    std::string error;
    // The name resolves to script.cmd through PATH, and starting it is refused with an error that
    // mentions a batch file.
    EXPECT_FALSE(process.Start({L"script", L"a&b"}, error));
    EXPECT_NE(error.find("batch"), std::string::npos) << error;
}

TEST_F(ProcessTest, AnIndependentProgramRunsOnItsOwnAndAFailedStartIsReported)
{
    std::string error;
    EXPECT_FALSE(platform::StartIndependent(L"no-such-program", {L"x"}, error));
    EXPECT_FALSE(error.empty());
    test::WriteFile(m_Dir / L"text.exe", "plain text");
    // A file that exists but is no program is reported as one that cannot start.
    EXPECT_FALSE(platform::StartIndependent(m_Dir / L"text.exe", {L"x"}, error));
    EXPECT_NE(error.find("cannot start"), std::string::npos) << error;

    const std::wstring program = Program(L"product.exe", "sleep 100\n");
    ASSERT_TRUE(platform::StartIndependent(program, {program, L"two words", L"end\\"}, error))
        << error;
    // Nothing here waits for the independent program, so this polls until its record holds all
    // three arguments.
    ASSERT_TRUE(Eventually([&] {
        return test::Exists(program + L".args") && test::RecordedArguments(program).size() == 3;
    }));
    EXPECT_EQ(test::RecordedArguments(program),
              (std::vector<std::string>{test::Utf8(program), "two words", "end\\"}));
}

#endif

} // namespace
