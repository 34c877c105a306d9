// The skin author's tool, run as a child process: its pictures against reference images, its
// layout report, and its failure on markup that can't be built.
#include "platform/Process.h"
#include "support/RenderCheck.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"
#include "uikit/resources/ImageDecoder.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// exitCode stays -1 when the tool could not be started, so callers' exit-code checks fail as well.
struct PreviewRun {
    int exitCode = -1;
    std::string output;
};

// A run that hangs is ended after this long, and fails the test; every run here takes a second
// or two at most.
constexpr auto kPreviewLimit = std::chrono::seconds(60);

// Runs the tool to its end, or with `enough` until its output satisfies that (then the tool,
// which may wait for a window to close, is ended).
PreviewRun Preview(std::vector<std::wstring> arguments,
                   const std::function<bool(const std::string&)>& enough = nullptr)
{
    // The tool's path goes first as argv[0]; arguments is taken by value, so the caller's vector
    // is left alone.
    arguments.insert(arguments.begin(), test::Wide(TOVANEL_SKIN_PREVIEW));
    platform::Process process;
    std::string error;
    PreviewRun run;
    // A start failure is recorded and an empty run returned, because there is nothing to read or
    // wait for.
    if (!process.Start(arguments, error)) {
        ADD_FAILURE() << error;
        return run;
    }
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool hung = false;
    // The watchdog waits on the condition for done; the predicate covers wakeups that come early
    // or before the wait began. On timeout it kills the tool, which ends the read loop and the
    // Wait below.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, kPreviewLimit, [&] { return done; })) {
            hung = true;
            process.Stop(true);
        }
    });
    char buffer[4096];
    long got = 0;
    // Reading stops when ReadOutput returns zero or less, which ends the output.
    while ((got = process.ReadOutput(buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, static_cast<std::size_t>(got));
        // The check runs on all output gathered so far after each chunk, so a match split across
        // two reads is still found; a tool that keeps its window open is then stopped.
        if (enough && enough(run.output)) {
            process.Stop(true);
            break;
        }
    }
    // The exit code is taken only after reading ends, so the tool never blocks on a full output
    // pipe while being waited on.
    run.exitCode = process.Wait();
    {
        // done is set under the mutex so the watchdog's predicate cannot miss it; the join below
        // is needed because the watchdog holds references to this function's locals.
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
    // A hung run still returns what it read, so later checks report on its output too.
    if (hung)
        ADD_FAILURE() << "skin-preview was still running after " << kPreviewLimit.count() << " s";
    return run;
}

// Returns null when the file does not decode; the decoded pixel bytes are copied unchanged into
// the bitmap, so both must use one pixel layout.
std::unique_ptr<platform::Bitmap> LoadPng(const std::wstring& path)
{
    const std::string bytes = test::ReadFile(path);
    const auto image =
        uikit::DecodeImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (!image)
        return nullptr;
    auto bitmap = platform::Bitmap::Create(image->width, image->height);
    std::memcpy(bitmap->Pixels(), image->pixels.data(), image->pixels.size());
    // Pixels were written directly, so the bitmap must be told they changed.
    bitmap->PixelsChanged();
    return bitmap;
}

// Fills a size-by-size square with one 32-bit value, 4 bytes per pixel, then saves it as PNG.
void WritePicture(const std::wstring& path, int size, std::uint32_t color)
{
    auto bitmap = platform::Bitmap::Create(size, size);
    for (int i = 0; i < size * size; ++i)
        std::memcpy(bitmap->Pixels() + i * 4, &color, 4);
    bitmap->PixelsChanged();
    // In a void helper, ASSERT_TRUE only returns from the helper; the calling test goes on and
    // fails later on the missing file.
    ASSERT_TRUE(bitmap->SavePng(path));
}

const std::wstring kSample = test::Wide(TOVANEL_SAMPLE_SKIN_DIR "/Sample.xml");

// reference names a file under uikit/window/reference/; steps are options placed between the
// output option and the markup path.
struct PictureCase {
    const char* reference;
    std::vector<std::wstring> steps;
};

// Lets gtest name a failing case by its reference file rather than dumping the struct's bytes.
void PrintTo(const PictureCase& c, std::ostream* out)
{
    *out << c.reference;
}

class SkinPreviewPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(SkinPreviewPictures, MatchTheirReferences)
{
    const PictureCase& c = GetParam();
    test::TempDir dir;
    // The order is --png and its path, then the steps, then the markup path, which goes last.
    std::vector<std::wstring> arguments = {L"--png", dir / L"out.png"};
    arguments.insert(arguments.end(), c.steps.begin(), c.steps.end());
    arguments.push_back(kSample);
    const PreviewRun run = Preview(arguments);
    ASSERT_EQ(run.exitCode, 0);
    const auto picture = LoadPng(dir / L"out.png");
    ASSERT_NE(picture, nullptr);
    // The sample markup's window is 480 by 320 logical pixels, drawn here at scale 1.
    EXPECT_EQ(picture->Width(), 480);
    EXPECT_EQ(picture->Height(), 320);
    EXPECT_EQ(
        test::CompareWithReference(*picture, std::string("uikit/window/reference/") + c.reference),
        "");
    test::DumpIfFailed(*picture, c.reference);
}

INSTANTIATE_TEST_SUITE_P(
    Sample, SkinPreviewPictures,
    ::testing::Values(
        // Options, check box and buttons as they start: normal states, one option selected.
        PictureCase{"sample-welcome.png", {}},
        // The other option selected, the check box checked and hot, a button disabled.
        PictureCase{
            "sample-chosen.png",
            {L"--click", L"custom", L"--click", L"agree", L"--set", L"cancelBtn.enabled=false"}},
        // A hot image button and a hot colour button.
        PictureCase{"sample-hot.png", {L"--click", L"okBtn", L"--set", L"progress.value=100"}},
        // A button held down.
        PictureCase{"sample-pushed.png", {L"--press", L"okBtn"}},
        // The second page: a fuller progress bar.
        PictureCase{"sample-progress.png", {L"--select", L"pages=1"}}),
    [](const ::testing::TestParamInfo<PictureCase>& info) {
        // Turns sample-welcome.png into sample_welcome: gtest parameter names may hold only
        // letters, digits and underscores.
        std::string name = info.param.reference;
        name = name.substr(0, name.find('.'));
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The gallery of every control class, one picture per tab page (the README shows the lists).
class GalleryPictures : public ::testing::TestWithParam<int> {};

TEST_P(GalleryPictures, MatchTheirReferences)
{
    // The page number picks the tab to select and the reference file, gallery-0.png to
    // gallery-2.png.
    const std::string page = std::to_string(GetParam());
    test::TempDir dir;
    const PreviewRun run =
        Preview({L"--png", dir / L"out.png", L"--select", L"tabs=" + test::Wide(page),
                 test::Wide(TOVANEL_GALLERY_SKIN_DIR "/Gallery.xml")});
    ASSERT_EQ(run.exitCode, 0);
    const auto picture = LoadPng(dir / L"out.png");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 480);
    EXPECT_EQ(picture->Height(), 360);
    EXPECT_EQ(
        test::CompareWithReference(*picture, "uikit/window/reference/gallery-" + page + ".png"),
        "");
    test::DumpIfFailed(*picture, "gallery-" + page);
}

INSTANTIATE_TEST_SUITE_P(Gallery, GalleryPictures, ::testing::Values(0, 1, 2));

TEST(SkinPreviewTest, AtAScaleFactorThePictureGrowsAndTheLayoutDoesNot)
{
    test::TempDir dir;
    const PreviewRun run =
        Preview({L"--scale", L"2", L"--png", dir / L"big.png", L"--layout", kSample});
    ASSERT_EQ(run.exitCode, 0);
    const auto picture = LoadPng(dir / L"big.png");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 960);
    EXPECT_EQ(picture->Height(), 640);
    EXPECT_EQ(test::CompareWithReference(*picture, "uikit/window/reference/sample-welcome-2x.png"),
              "");
    test::DumpIfFailed(*picture, "sample-welcome-2x");
    // The layout report at scale 2 matches the one at scale 1 exactly, so it is given in logical
    // units.
    EXPECT_EQ(run.output, Preview({L"--layout", kSample}).output);
    // Clicks land where the logical layout says.
    const PreviewRun clicked =
        Preview({L"--scale", L"1.5", L"--click", L"agree", L"--layout", kSample});
    // At scale 1.5 the click still lands on agree and checks it, and the report shows its logical
    // box at 16,124 sized 200 by 24.
    EXPECT_NE(clicked.output.find(
                  "\"name\":\"agree\",\"class\":\"CheckBox\",\"x\":16,\"y\":124,\"width\":200,"
                  "\"height\":24,\"visible\":true,\"enabled\":true,\"selected\":true"),
              std::string::npos)
        << clicked.output;
}

TEST(SkinPreviewTest, LayoutReportsEveryControlWhereTheWindowPutsIt)
{
    // The report is a JSON array with one object per control holding its name, class, box, text
    // and state.
    const PreviewRun run = Preview({L"--layout", kSample});
    ASSERT_EQ(run.exitCode, 0);
    Json::Value controls;
    Json::Reader reader;
    ASSERT_TRUE(reader.parse(run.output, controls)) << run.output;
    ASSERT_TRUE(controls.isArray());
    std::map<std::string, Json::Value> byName;
    // A name seen twice keeps its last control, and unnamed controls share the empty name.
    for (const Json::Value& control : controls)
        byName[control["name"].asString()] = control;
    const Json::Value& ok = byName["okBtn"];
    EXPECT_EQ(ok["class"].asString(), "Button");
    EXPECT_EQ(ok["width"].asInt(), 96);
    EXPECT_EQ(ok["height"].asInt(), 28);
    // okBtn's right edge must fall at 480 − 16 − 96 − 8 = 360.
    EXPECT_EQ(ok["x"].asInt() + ok["width"].asInt(), 480 - 16 - 96 - 8);
    EXPECT_EQ(ok["text"].asString(), "Install");
    EXPECT_TRUE(byName["oneClick"]["selected"].asBool());
    EXPECT_EQ(byName["pages"]["selected"].asInt(), 0);
    EXPECT_FALSE(byName["status"]["visible"].asBool());
}

// Drags run in order: a live resize by the band at a layout's right edge, then one on release
// by the band at another's top edge; or the first twice, the second past its maximum.
TEST(SkinPreviewTest, DraggingSeparatorsResizesTheirLayoutsAsTheLayoutReportShows)
{
    test::TempDir dir;
    // A 200 by 160 window: bottom is 40 high, so the top row gets 120; side starts 60 wide with a
    // 4-pixel band, sepimm makes it resize live, and maxwidth caps it at 150.
    test::WriteFile(dir / L"Panes.xml",
                    "<Window size=\"200,160\"><VerticalLayout>"
                    "<HorizontalLayout name=\"top\">"
                    "<HorizontalLayout name=\"side\" width=\"60\" sepwidth=\"4\" sepimm=\"true\" "
                    "maxwidth=\"150\"><Button name=\"sideButton\"/></HorizontalLayout>"
                    "<Control name=\"main\"/></HorizontalLayout>"
                    "<VerticalLayout name=\"bottom\" height=\"40\" sepheight=\"-4\"><Control/>"
                    "</VerticalLayout></VerticalLayout></Window>");
    // Runs the tool with --layout after the given steps and maps each name to x, y, width, height;
    // EXPECT is used because ASSERT cannot appear in a lambda that returns a value.
    auto sizes = [&](std::vector<std::wstring> steps) {
        steps.insert(steps.end(), {L"--layout", dir / L"Panes.xml"});
        const PreviewRun run = Preview(steps);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        Json::Value controls;
        Json::Reader reader;
        EXPECT_TRUE(reader.parse(run.output, controls)) << run.output;
        std::map<std::string, std::vector<int>> byName;
        for (const Json::Value& control : controls)
            byName[control["name"].asString()] = {control["x"].asInt(), control["y"].asInt(),
                                                  control["width"].asInt(),
                                                  control["height"].asInt()};
        return byName;
    };
    auto before = sizes({});
    EXPECT_EQ(before["side"], (std::vector<int>{0, 0, 60, 120}));
    EXPECT_EQ(before["bottom"], (std::vector<int>{0, 120, 200, 40}));

    // Dragging side 40 right makes it 60 + 40 = 100 and leaves main 200 − 100 = 100; dragging
    // bottom 20 up makes it 40 + 20 = 60 at y 100, so the top row shrinks to 100.
    auto after = sizes({L"--drag", L"side", L"40", L"0", L"--drag", L"bottom", L"0", L"-20"});
    EXPECT_EQ(after["side"], (std::vector<int>{0, 0, 100, 100}));
    EXPECT_EQ(after["main"], (std::vector<int>{100, 0, 100, 100}));
    EXPECT_EQ(after["bottom"], (std::vector<int>{0, 100, 200, 60}));

    // 60 + 40 = 100, then 100 + 500 would give 600, but side stops at its maximum of 150, leaving
    // main 50; bottom is untouched, so the height stays 120.
    after = sizes({L"--drag", L"side", L"40", L"0", L"--drag", L"side", L"500", L"0"});
    EXPECT_EQ(after["side"], (std::vector<int>{0, 0, 150, 120}));
    EXPECT_EQ(after["main"], (std::vector<int>{150, 0, 50, 120}));
}

TEST(SkinPreviewTest, MarkupThatCantBeBuiltEndsWithExitCodeOne)
{
    test::TempDir dir;
    test::WriteFile(dir / L"Broken.xml", "<Window><Button></Window>");
    // Markup that cannot be parsed or found ends with 1; a --select naming a control the markup
    // lacks, or an unknown option, ends with 2.
    EXPECT_EQ(Preview({dir / L"Broken.xml"}).exitCode, 1);
    EXPECT_EQ(Preview({dir / L"Missing.xml"}).exitCode, 1);
    EXPECT_EQ(Preview({L"--select", L"nothing=1", kSample}).exitCode, 2);
    EXPECT_EQ(Preview({L"--bogus", kSample}).exitCode, 2);
}

TEST(SkinPreviewTest, MalformedOptionValuesEndWithExitCodeTwo)
{
    // pages=3 is past the last of three pages, numbered 0 to 2; the empty values and signs are
    // refused just as letters are.
    const std::vector<std::vector<std::wstring>> cases = {
        {L"--select", L"pages=abc"},
        {L"--select", L"pages=1x"},
        {L"--select", L"pages=-1"},
        {L"--select", L"pages= 1"},
        {L"--select", L"pages="},
        {L"--select", L"pages=99999999999"},
        {L"--select", L"=1"},
        {L"--select", L"pages=3"}, // the sample has three pages
        {L"--scale", L"abc"},
        {L"--scale", L"2x"},
        {L"--scale", L"0"},
        {L"--scale", L"-2"},
        {L"--scale", L"nan"},
        {L"--scale", L""},
        {L"--scale", L"9"},
        {L"--png", L""},
        {L"--click", L""},
        {L"--press", L""},
        {L"--drag", L"okBtn", L"1"}, // the markup's path is no offset
        {L"--drag", L"okBtn", L"1x", L"0"},
        {L"--drag", L"okBtn", L"0", L"10001"},
        {L"--drag", L"okBtn", L"+1", L"0"},
        {L"--drag", L"", L"0", L"0"},
        {L"--set", L"okBtn=1"},
        {L"--set", L".text=1"},
        {L"--set", L"okBtn.=1"},
        {L"--archive", L""},
        {L"--png"},
    };
    for (const auto& options : cases) {
        std::vector<std::wstring> arguments = options;
        // An option with a value is followed by the markup path; the lone --png gets nothing after
        // it, so its value is missing.
        if (options.size() > 1)
            arguments.push_back(kSample);
        // The first and last option are printed to identify a failing case.
        EXPECT_EQ(Preview(arguments).exitCode, 2)
            << test::Utf8(options[0]) << " " << test::Utf8(options.back());
    }
    // The same options, well formed.
    EXPECT_EQ(Preview({L"--select", L"pages=01", L"--scale", L"1.5", L"--set", L"okBtn.text=",
                       L"--layout", kSample})
                  .exitCode,
              0);
}

// A notification is one line whatever the names and texts hold: every field is escaped.
TEST(SkinPreviewTest, WatchingPrintsEachNotificationOnALineOfItsOwn)
{
    struct Case {
        std::string name;    // as the markup has it
        std::string printed; // as the line shows it
    };
    // A raw newline and spaces would forge a second click line, so spaces print as \x20 and
    // control and Unicode line-break characters as escapes; a backslash is doubled so a printed
    // escape cannot be faked.
    const std::vector<Case> cases = {
        {"one\nclick forged 0 0 x", "one\\nclick\\x20forged\\x200\\x200\\x20x"},
        {"two\rthree", "two\\rthree"},
        {"four\u2028five\u0085", "four\\u2028five\\u0085"},
        {"six\\n\t", "six\\\\n\\t"},
        {"seven\x1b[2J", "seven\\x1b[2J"},
    };
    test::TempDir dir;
    std::string markup = "<Window size=\"200,200\"><VerticalLayout>";
    std::vector<std::wstring> arguments = {L"--watch"};
    for (const Case& c : cases) {
        // Every button's text holds a real newline, which the expected lines show as \n.
        markup += "<Button height=\"20\" name=\"" + c.name + "\" text=\"go\nnow\"/>";
        // The buttons are clicked in the order they are listed, and done last.
        arguments.insert(arguments.end(), {L"--click", test::Wide(c.name)});
    }
    markup += "<Button height=\"20\" name=\"done\" text=\"Done\"/></VerticalLayout></Window>";
    test::WriteFile(dir / L"Names.xml", markup);
    arguments.insert(arguments.end(), {L"--click", L"done", dir / L"Names.xml"});

    // SDL's offscreen video driver lets the watched window run without a display.
    test::ScopedEnv driver(L"SDL_VIDEODRIVER", L"offscreen");
    // Lines end as the system's text lines do.
#ifdef _WIN32
    const std::string lineEnd = "\r\n";
#else
    const std::string lineEnd = "\n";
#endif
    // A watched window stays open, so the run is stopped once done's click line appears.
    const PreviewRun run = Preview(arguments, [&](const std::string& output) {
        return output.find("click done 0 0 Done" + lineEnd) != std::string::npos;
    });
    std::vector<std::string> clicks;
    // Splits the output at each line end; text after the last line end is dropped, and only lines
    // starting with "click " are kept.
    for (std::size_t at = 0, end = 0; (end = run.output.find(lineEnd, at)) != std::string::npos;
         at = end + lineEnd.size()) {
        const std::string line = run.output.substr(at, end - at);
        if (line.rfind("click ", 0) == 0)
            clicks.push_back(line);
    }
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.push_back("click " + c.printed + " 0 0 go\\nnow");
    expected.push_back("click done 0 0 Done");
    EXPECT_EQ(clicks, expected) << run.output;
}

TEST(SkinPreviewTest, AWatchedWindowThatAStepClosesEndsTheRun)
{
    test::ScopedEnv driver(L"SDL_VIDEODRIVER", L"offscreen");
    // No stop condition is given: closebtn closes the window, so the tool must exit by itself, and
    // the watchdog fails the test if it doesn't.
    const PreviewRun run = Preview({L"--watch", L"--click", L"closebtn", kSample});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("click closebtn"), std::string::npos) << run.output;
}

// Pictures, markup and archives that are pipes or devices are not read (nor waited on): the
// window is built and drawn without them, or the markup fails as a missing file does.
TEST(SkinPreviewTest, PipesAndDevicesAreNoFilesOfASkin)
{
    test::TempDir dir;
    // A 4 by 4 opaque red picture for the control that follows each pipe or device.
    WritePicture(dir / L"red.png", 4, 0xFFFF0000);
    struct Case {
        const char* what;
        std::string element;
    };
#ifdef _WIN32
    // Pipes live outside folders here (under \\.\pipe\); the devices' old names stand for
    // the device in any folder, and the console ("CON") waits for a reader's input as a pipe
    // nobody writes to does.
    const std::wstring pipe = dir / L"CON";
    const std::wstring pipeMarkup = dir / L"CON";
    const std::wstring pipeArchive = dir / L"CON";
    const std::wstring device = L"\\\\.\\NUL";
    const std::vector<Case> cases = {
        {"a device beside the markup", "<Control bkimage=\"CON\"/>"},
        {"a device by its full path", "<Control bkimage=\"" + test::Utf8(pipe) + "\"/>"},
        {"a device by its system name", "<Control bkimage=\"file='\\\\.\\NUL'\"/>"},
        {"an animation from a device",
         "<GifAnim bkimage=\"" + test::Utf8(pipe) + "\" autoplay=\"false\"/>"},
        {"an included device", "<Include source=\"CON\"/>"},
    };
#else
    const std::wstring pipe = dir / L"pipe.png";
    const std::wstring pipeMarkup = dir / L"Pipe.xml";
    const std::wstring pipeArchive = dir / L"pipe.zip";
    const std::wstring device = L"/dev/zero";
    platform::Process mkfifo;
    std::string error;
    // Creates three named pipes that nobody writes to, so opening one to read would block.
    ASSERT_TRUE(mkfifo.Start({L"mkfifo", pipe, pipeMarkup, pipeArchive}, error)) << error;
    ASSERT_EQ(mkfifo.Wait(), 0);
    const std::vector<Case> cases = {
        {"a pipe beside the markup", "<Control bkimage=\"pipe.png\"/>"},
        {"a pipe by its full path", "<Control bkimage=\"" + test::Utf8(pipe) + "\"/>"},
        {"a device", "<Control bkimage=\"file='/dev/zero'\"/>"},
        {"an animation from a pipe",
         "<GifAnim bkimage=\"" + test::Utf8(pipe) + "\" autoplay=\"false\"/>"},
        {"an included pipe", "<Include source=\"Pipe.xml\"/>"},
    };
#endif
    // The pipe or device control comes first and the red one second, so the pixel two from the
    // right edge at row 10 lies in the red control; finding red there shows the window was built
    // and drawn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(dir / L"Window.xml",
                        "<Window size=\"40,20\"><HorizontalLayout>" + c.element +
                            "<Control bkimage=\"red.png\"/></HorizontalLayout></Window>");
        const PreviewRun run = Preview({L"--png", dir / L"out.png", dir / L"Window.xml"});
        ASSERT_EQ(run.exitCode, 0);
        const auto picture = LoadPng(dir / L"out.png");
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->PixelAt(picture->Width() - 2, 10), 0xFFFF0000u);
    }
    // Markup from a pipe, an archive from a pipe and markup from a device all end with 1.
    EXPECT_EQ(Preview({pipeMarkup}).exitCode, 1);
    EXPECT_EQ(Preview({L"--archive", pipeArchive, L"Window.xml"}).exitCode, 1);
    EXPECT_EQ(Preview({device}).exitCode, 1);
}

TEST(SkinPreviewTest, ReadsTheSkinFromAnArchive)
{
    test::TempDir dir;
    const std::string folder = TOVANEL_SAMPLE_SKIN_DIR;
    std::vector<test::ZipEntry> entries;
    // The sample folder's markup and pictures go into a ZIP, and the markup is then named by its
    // entry name after --archive.
    for (const char* name : {"Sample.xml", "btn5.png", "radio.png", "radio_on.png", "check.png",
                             "check_on.png", "fore.png"})
        entries.push_back({name, test::ReadFile(test::Wide(folder + "/" + name))});
    const std::wstring archive = dir / L"skin.zip";
    const std::vector<std::uint8_t> zip = test::MakeZip(entries);
    test::WriteFile(archive, std::string(zip.begin(), zip.end()));
    const PreviewRun fromArchive =
        Preview({L"--png", dir / L"a.png", L"--archive", archive, L"Sample.xml"});
    ASSERT_EQ(fromArchive.exitCode, 0);
    const auto picture = LoadPng(dir / L"a.png");
    ASSERT_NE(picture, nullptr);
    // Drawn from the archive, the sample must match the same reference as when drawn from its
    // folder.
    EXPECT_EQ(test::CompareWithReference(*picture, "uikit/window/reference/sample-welcome.png"),
              "");
}

} // namespace

TEST(SkinPreviewTest, ATwiceDenseWindowTakesTheDoubleDensityPictureWhereThereIsOne)
{
    test::TempDir dir;
    WritePicture(dir / L"face.png", 8, 0xFFFF0000);     // red at 1x
    WritePicture(dir / L"face@2x.png", 16, 0xFF0000FF); // blue at 2x
    WritePicture(dir / L"plain.png", 8, 0xFF00FF00);    // green, with no 2x
    test::WriteFile(dir / L"Dense.xml",
                    "<Window size=\"40,20\"><HorizontalLayout>"
                    "<Control bkimage=\"file='face.png' corner='2,2,2,2'\"/>"
                    "<Control bkimage=\"plain.png\"/></HorizontalLayout></Window>");
    for (const auto& [scale, face] : {std::pair{L"1", 0xFFFF0000u}, {L"2", 0xFF0000FFu}}) {
        ASSERT_EQ(
            Preview({L"--scale", scale, L"--png", dir / L"out.png", dir / L"Dense.xml"}).exitCode,
            0);
        const auto picture = LoadPng(dir / L"out.png");
        ASSERT_NE(picture, nullptr);
        // s is pixels per logical unit: 40/40 = 1 at scale 1, 80/40 = 2 at scale 2, so 10·s and
        // 30·s fall in the middles of the two 20-wide controls.
        const int s = picture->Width() / 40;
        EXPECT_EQ(picture->PixelAt(10 * s, 10 * s), face) << "scale " << test::Utf8(scale);
        // Pixel 1,1 lies in the 2-unit corner, which must come from the same picture as the
        // middle.
        EXPECT_EQ(picture->PixelAt(1, 1), face); // the corners from the same picture
        // plain.png has no @2x picture, so it stays green at both scales.
        EXPECT_EQ(picture->PixelAt(30 * s, 10 * s), 0xFF00FF00u);
    }
}

TEST(SkinPreviewTest, ALayeredWindowsPictureTakesItsAlphaFromTheLayeredImage)
{
    test::TempDir dir;
    // Opaque but for a transparent hole in the middle; the root paints green over all of it.
    test::WriteFile(dir / L"shape.png", test::MakePng(20, 20, [](int x, int y) {
                        // Blue and opaque except for a transparent 10 by 10 hole from 5 to 14 in
                        // each direction.
                        return x >= 5 && x < 15 && y >= 5 && y < 15 ? 0x00000000u : 0xFF0000FFu;
                    }));
    test::WriteFile(dir / L"Layered.xml",
                    "<Window size=\"20,20\" layeredimage=\"shape.png\" layeredopacity=\"128\">"
                    "<VerticalLayout bkcolor=\"#FF00FF00\"/></Window>");
    // A fractional scale too: the picture is multiplied once however its pixels fall.
    for (const wchar_t* scale : {L"1", L"1.5"}) {
        ASSERT_EQ(
            Preview({L"--scale", scale, L"--png", dir / L"out.png", dir / L"Layered.xml"}).exitCode,
            0);
        const auto picture = LoadPng(dir / L"out.png");
        ASSERT_NE(picture, nullptr);
        // s is 1 at scale 1 and 30/20 = 1.5 at scale 1.5; int() truncates, so at 1.5 the hole's
        // 10,10 lands on pixel 15,15.
        const double s = picture->Width() / 20.0;
        const auto at = [&](int x, int y) {
            return test::StraightPixel(*picture, int(x * s), int(y * s));
        };
        // The hole keeps zero alpha even though the root paints green over it.
        EXPECT_EQ(at(10, 10), 0u) << "the hole, scale " << test::Utf8(scale);
        // Opaque parts of the shape at opacity 128 give green at alpha 0x80, within 2 per channel.
        EXPECT_TRUE(test::ColorsNear(at(2, 2), 0x8000FF00, 2))
            << "half the opacity, scale " << test::Utf8(scale) << ": " << std::hex << at(2, 2);
        EXPECT_TRUE(test::ColorsNear(at(17, 10), 0x8000FF00, 2)) << std::hex << at(17, 10);
        test::DumpIfFailed(*picture, "layered");
    }
}
