// The desktop's chooser and opener, and programs started on their own, with stand-in scripts on
// PATH (real child processes); on Windows the shell with handlers registered for the test, and
// the system's folder dialog.
#include "platform/DesktopServices.h"
#include "platform/Process.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include "support/Reports.h"

#include <windows.h>
#else
#include "platform/FakePortal.h"
#endif

namespace {

#ifndef _WIN32

// PATH holds only m_Bin, so ChooseFolder and the other calls find only the scripts a test writes
// there. This is also why those scripts call system tools by full path. m_Bin is declared before
// m_Path because m_Path's initializer reads m_Bin.Path().
class DesktopServicesTest : public ::testing::Test {
protected:
    // Writes a shell script under the given name and makes it executable by its owner.
    void Script(const wchar_t* name, const std::string& body)
    {
        const std::wstring path = m_Bin / name;
        test::WriteFile(path, "#!/bin/sh\n" + body);
        std::filesystem::permissions(test::Utf8(path), std::filesystem::perms::owner_all);
    }

    test::TempDir m_Bin;
    test::ScopedEnv m_Path{L"PATH", m_Bin.Path()};
    // No session bus but the one a test brings: never the desktop's own portal.
    test::TempDir m_Runtime;
    test::ScopedEnv m_RuntimeDir{L"XDG_RUNTIME_DIR", m_Runtime.Path()};
    test::ScopedEnv m_SessionBus{L"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
};

TEST_F(DesktopServicesTest, ThePortalIsAskedFirstForAFolderAndToOpenAddresses)
{
    Script(L"zenity", "echo /from/zenity\n");
    Script(L"xdg-open", "echo \"$1\" > '" + test::Utf8(m_Bin / L"xdg-opened") + "'\n");
    test::FakePortal portal;
    ASSERT_TRUE(portal.IsRunning());
    // A response of 0 carries the chosen folder as a file address. Its percent escapes must come
    // back decoded, as the expected folder below shows, and the zenity script's answer must go
    // unused.
    portal.Answer(0, "file:///tmp/My%20Apps/%E5%AE%89%E8%A3%85");
    platform::FolderChoice choice = platform::ChooseFolder(L"选择一个文件夹", L"/opt");
    EXPECT_TRUE(choice.available);
    ASSERT_TRUE(choice.folder.has_value());
    EXPECT_EQ(*choice.folder, L"/tmp/My Apps/安装");
    ASSERT_EQ(portal.Requests().size(), 1u);
    EXPECT_EQ(portal.Requests()[0].title, "选择一个文件夹");
    EXPECT_TRUE(portal.Requests()[0].directory);
    // The start folder is handed over with a trailing slash.
    EXPECT_EQ(portal.Requests()[0].currentFolder, "/opt/");

    portal.Answer(1, ""); // cancelled in the portal: no second chooser
    choice = platform::ChooseFolder(L"t", L"/");
    EXPECT_TRUE(choice.available);
    EXPECT_FALSE(choice.folder.has_value());

    EXPECT_TRUE(platform::OpenWithDesktop(L"https://example.invalid/terms?a=1&b=2"));
    EXPECT_EQ(portal.Opened(), std::vector<std::string>{"https://example.invalid/terms?a=1&b=2"});
    // The address went to the portal alone: the xdg-open script never wrote its file.
    EXPECT_FALSE(test::Exists(m_Bin / L"xdg-opened"));
}

TEST_F(DesktopServicesTest, WithoutAPortalXdgOpenOpensTheAddress)
{
    // The script writes to a .part file and then renames it, so the file only appears once it is
    // complete. The loop below polls up to 20 seconds because the program runs on its own.
    Script(L"xdg-open", "echo \"$1\" > '" + test::Utf8(m_Bin / L"xdg-opened.part") +
                            "'\n/usr/bin/mv '" + test::Utf8(m_Bin / L"xdg-opened.part") + "' '" +
                            test::Utf8(m_Bin / L"xdg-opened") + "'\n");
    EXPECT_TRUE(platform::OpenWithDesktop(L"https://example.invalid/help"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!test::Exists(m_Bin / L"xdg-opened") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::ReadFile(m_Bin / L"xdg-opened"), "https://example.invalid/help\n");
}

TEST_F(DesktopServicesTest, TheChooserGivesAFolderOrNothingAndSaysWhenThereIsNone)
{
    // With no zenity on PATH and no portal bus, the choice reports no chooser at all.
    EXPECT_FALSE(platform::ChooseFolder(L"选择一个文件夹", L"/").available); // no chooser here

    // A folder with a blank, a quote and a non-ASCII name comes back whole; the title and the
    // start are handed over as they are.
    Script(L"zenity", "printf '%s\\n' \"$@\" > '" + test::Utf8(m_Bin / L"args") +
                          "'\nprintf '/tmp/My \"Apps\"/安装\\n'\n");
    platform::FolderChoice choice = platform::ChooseFolder(L"选择一个文件夹", L"/opt");
    EXPECT_TRUE(choice.available);
    ASSERT_TRUE(choice.folder.has_value());
    EXPECT_EQ(*choice.folder, L"/tmp/My \"Apps\"/安装");
    // The script writes one argument per line, so this is the exact argument list zenity got.
    EXPECT_EQ(test::ReadFile(m_Bin / L"args"),
              "--file-selection\n--directory\n--title=选择一个文件夹\n--filename=/opt/\n");

    // A nonzero exit counts as a cancel: a chooser was there, but no folder comes back.
    Script(L"zenity", "exit 1\n"); // cancelled
    choice = platform::ChooseFolder(L"t", L"/");
    EXPECT_TRUE(choice.available);
    EXPECT_FALSE(choice.folder.has_value());
}

TEST_F(DesktopServicesTest, AChooserWaitingForTheUserEndsWhenCancelled)
{
    // zenity that would wait ten minutes; a portal that never answers.
    Script(L"zenity", ": > '" + test::Utf8(m_Bin / L"zenity-up") + "'\nexec /usr/bin/sleep 600\n");
    // The same cancel is tried once through zenity and once through a portal that never answers.
    for (const bool throughPortal : {false, true}) {
        std::optional<test::FakePortal> portal;
        if (throughPortal) {
            portal.emplace();
            ASSERT_TRUE(portal->IsRunning());
            portal->Answer(0, "file:///never", std::nullopt);
        }
        platform::FolderChooser chooser;
        std::atomic<bool> asked{false};
        platform::FolderChoice choice;
        // Setting asked before Choose lets the wait below tell a chooser that is up from a worker
        // that has not started. The wait lasts until the portal has a request, or until the script
        // has made its zenity-up file, or until 20 seconds pass.
        std::thread worker([&] {
            asked = true;
            choice = chooser.Choose(L"选择一个文件夹", L"/");
        });
        // Until the chooser is up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((!asked ||
                (portal ? portal->Requests().empty() : !test::Exists(m_Bin / L"zenity-up"))) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Cancel must end the blocked Choose on the other thread; otherwise join would wait for
        // the script's 600-second sleep.
        chooser.Cancel();
        worker.join(); // within a fraction of a second, not ten minutes
        EXPECT_TRUE(choice.available) << throughPortal;
        EXPECT_FALSE(choice.folder.has_value()) << throughPortal;
        if (portal) {
            const auto closeDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // The portal is told to close its dialog after Choose has returned, so this polls up
            // to 10 seconds for it.
            while (portal->ClosedRequests() == 0 &&
                   std::chrono::steady_clock::now() < closeDeadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(portal->ClosedRequests(), 1) << "the portal's dialog is closed";
        }
    }

    // Cancelled before it is asked: no chooser at all.
    test::FakePortal portal;
    platform::FolderChooser chooser;
    // A Cancel made before Choose must keep the portal from being asked at all.
    chooser.Cancel();
    EXPECT_FALSE(chooser.Choose(L"t", L"/").folder.has_value());
    EXPECT_TRUE(portal.Requests().empty());
}

TEST_F(DesktopServicesTest, AnIndependentProgramOutlivesNobodyAndAFailedStartIsReported)
{
    std::string error;
    // A failed start gives false and explains why in error.
    EXPECT_FALSE(platform::StartIndependent(L"no-such-program", {L"x"}, error));
    EXPECT_FALSE(error.empty());
    test::WriteFile(m_Bin / L"not-runnable", "plain text");
    std::filesystem::permissions(test::Utf8(m_Bin / L"not-runnable"),
                                 std::filesystem::perms::owner_all);
    // The file is executable but holds plain text, which no program can be started from; the
    // message must contain "cannot start".
    EXPECT_FALSE(platform::StartIndependent(m_Bin / L"not-runnable", {L"x"}, error));
    EXPECT_NE(error.find("cannot start"), std::string::npos);

    // Started in another session, and not a child of ours: /proc's stat fields 4 (parent) and
    // 6 (session) of the program, against this process's own 1 (id) and 6.
    Script(L"report", "set -- $(/usr/bin/cat /proc/$$/stat)\necho $4 $6 > '" +
                          test::Utf8(m_Bin / L"ids.part") + "'\n/usr/bin/mv '" +
                          test::Utf8(m_Bin / L"ids.part") + "' '" + test::Utf8(m_Bin / L"ids") +
                          "'\n");
    ASSERT_TRUE(platform::StartIndependent(L"report", {L"report"}, error)) << error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!test::Exists(m_Bin / L"ids") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::istringstream program(test::ReadFile(m_Bin / L"ids"));
    std::string parent;
    std::string session;
    program >> parent >> session;
    // Fields 0 and 5 of this process's stat line are its id and its session, set against the
    // started program's parent and session.
    std::istringstream self(test::ReadFile(L"/proc/self/stat"));
    std::vector<std::string> fields(6);
    for (std::string& field : fields)
        self >> field;
    // The started program must not be a child of this process, and it must run in a session of its
    // own.
    EXPECT_NE(parent, fields[0]);
    EXPECT_FALSE(session.empty());
    EXPECT_NE(session, fields[5]);
}

#else

using namespace std::chrono_literals;

// Polls done every 20 ms. It gives true as soon as done holds, and false once the timeout passes
// without it.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A handler of the user's own for a kind of file of this test's own, for the life of the
// object: the fake program, which records what it was asked to open. Wine 8 does not see the
// user's own classes: there they go where it looks, the machine's.
class Handler {
public:
    // Writes the extension and its open command under the user's classes, then checks the merged
    // HKEY_CLASSES_ROOT view. Only if the extension is not seen there does it write the same keys
    // straight under HKEY_CLASSES_ROOT. Each key is recorded before it is set, so the destructor
    // deletes even a half-made registration.
    Handler(const std::wstring& extension, const std::wstring& program)
    {
        // Quoting both the program and %1 keeps paths with blanks as single arguments.
        const std::wstring command = L"\"" + program + L"\" \"%1\"";
        for (const HKEY root : {HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) {
            const std::wstring base = root == HKEY_CURRENT_USER ? L"Software\\Classes\\" : L"";
            m_Keys.emplace_back(root, base + extension);
            m_Keys.emplace_back(root, base + L"TovanelTest.Document");
            Set(root, base + extension, L"", L"TovanelTest.Document");
            Set(root, base + L"TovanelTest.Document\\shell\\open\\command", L"", command);
            HKEY seen = nullptr;
            if (RegOpenKeyExW(HKEY_CLASSES_ROOT, extension.c_str(), 0, KEY_READ, &seen) ==
                ERROR_SUCCESS) {
                RegCloseKey(seen);
                break;
            }
        }
    }
    ~Handler()
    {
        for (const auto& [root, key] : m_Keys)
            RegDeleteTreeW(root, key.c_str());
    }
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

private:
    static void Set(HKEY root, const std::wstring& key, const wchar_t* name,
                    const std::wstring& value)
    {
        // The size is in bytes and counts the closing null. An ASSERT failing here only returns
        // from Set, so the constructor carries on.
        ASSERT_EQ(RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    std::vector<std::pair<HKEY, std::wstring>> m_Keys;
};

TEST(DesktopServicesTest, OnlyWebAndFileAddressesAndWhatExistsAreOpened)
{
    test::TempDir dir;
    // An empty target, a script or mail or ftp address, a bare program name, a relative path and a
    // missing file must each be refused.
    for (const std::wstring& target :
         {std::wstring(), std::wstring(L"javascript:alert(1)"), std::wstring(L"ftp://a.example/x"),
          std::wstring(L"mailto:a@b.example"), std::wstring(L"cmd.exe"),
          std::wstring(L"relative\\file.txt"), dir / L"missing.txt"})
        EXPECT_FALSE(platform::OpenWithDesktop(target)) << test::Utf8(target);
}

TEST(DesktopServicesTest, AFileReachesItsHandlerByPathAndByAddress)
{
    test::TempDir dir;
    const std::wstring program = dir / L"handler.exe";
    test::InstallFakeProgram(program, "");
    const std::wstring document = dir / L"terms of use.tovaneltest";
    test::WriteFile(document, "text");
    const Handler files(L".tovaneltest", program);
    std::wstring address = L"file:///" + document;
    for (wchar_t& c : address)
        c = c == L'\\' ? L'/' : c;
    // 12 is the length of "terms of use": 5 + 1 + 2 + 1 + 3. Its blanks become %20 in the address.
    address.replace(address.find(L"terms of use"), 12, L"terms%20of%20use");
    for (const std::wstring& target : {document, address}) {
        SCOPED_TRACE(test::Utf8(target));
        // Clearing the record before each open means the arguments checked afterwards come from
        // this open only.
        test::WriteFile(program + L".args", "");
        ASSERT_TRUE(platform::OpenWithDesktop(target));
        ASSERT_TRUE(Eventually([&] { return test::RecordedArguments(program).size() == 2; }));
        // The handler gets the plain path both for the path and for the file address.
        EXPECT_EQ(test::RecordedArguments(program),
                  (std::vector<std::string>{test::Utf8(program), test::Utf8(document)}));
    }
}

TEST(DesktopServicesTest, TheFolderDialogClosesWhenCancelledAndOnlyOpensUncancelled)
{
    test::TempDir dir;
    test::MakeFolder(dir / L"安装");
    const std::wstring start = dir / L"安装";
    // The process id in the title lets FindWindowW find this test's dialog and no other.
    const std::wstring title = L"选择一个文件夹 " + std::to_wstring(GetCurrentProcessId());
    {
        platform::FolderChooser chooser;
        platform::FolderChoice choice;
        std::thread worker([&] { choice = chooser.Choose(title, start); });
        // Until the dialog is up: the user's answer is awaited there.
        const bool shown =
            Eventually([&] { return FindWindowW(nullptr, title.c_str()) != nullptr; });
        chooser.Cancel();
        const auto cancelled = std::chrono::steady_clock::now();
        worker.join();
        ASSERT_TRUE(shown);
        // Cancel must close the dialog within 5 seconds, not leave it waiting for the user.
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 5s);
        EXPECT_TRUE(choice.available);
        EXPECT_FALSE(choice.folder.has_value());
        EXPECT_EQ(FindWindowW(nullptr, title.c_str()), nullptr) << "the dialog is gone";
    }

    // Cancelled before it is asked: no dialog at all.
    platform::FolderChooser chooser;
    chooser.Cancel();
    const platform::FolderChoice choice = chooser.Choose(title, start);
    // Cancelled before it was asked, the chooser reports no dialog at all here, so available is
    // false.
    EXPECT_FALSE(choice.available);
    EXPECT_FALSE(choice.folder.has_value());
}

#endif

} // namespace
