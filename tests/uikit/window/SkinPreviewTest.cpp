// The skin author's tool, run as a child process: its pictures against reference images, its
// layout report, and its failure on markup that can't be built.
#include "platform/Process.h"
#include "support/RenderCheck.h"
#include "support/TestSupport.h"
#include "uikit/resources/ImageDecoder.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstring>

namespace {

struct PreviewRun {
    int exitCode = -1;
    std::string output;
};

PreviewRun Preview(std::vector<std::wstring> arguments)
{
    arguments.insert(arguments.begin(), test::Wide(TOVANEL_SKIN_PREVIEW));
    platform::Process process;
    std::string error;
    PreviewRun run;
    if (!process.Start(arguments, error)) {
        ADD_FAILURE() << error;
        return run;
    }
    char buffer[4096];
    long got = 0;
    while ((got = process.ReadOutput(buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<std::size_t>(got));
    run.exitCode = process.Wait();
    return run;
}

std::unique_ptr<platform::Bitmap> LoadPng(const std::wstring& path)
{
    const std::string bytes = test::ReadFile(path);
    const auto image =
        uikit::DecodeImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (!image)
        return nullptr;
    auto bitmap = platform::Bitmap::Create(image->width, image->height);
    std::memcpy(bitmap->Pixels(), image->pixels.data(), image->pixels.size());
    bitmap->PixelsChanged();
    return bitmap;
}

const std::wstring kSample = test::Wide(TOVANEL_SAMPLE_SKIN_DIR "/Sample.xml");

struct PictureCase {
    const char* reference;
    std::vector<std::wstring> steps;
};

void PrintTo(const PictureCase& c, std::ostream* out)
{
    *out << c.reference;
}

class SkinPreviewPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(SkinPreviewPictures, MatchTheirReferences)
{
    const PictureCase& c = GetParam();
    test::TempDir dir;
    std::vector<std::wstring> arguments = {L"--png", dir / L"out.png"};
    arguments.insert(arguments.end(), c.steps.begin(), c.steps.end());
    arguments.push_back(kSample);
    const PreviewRun run = Preview(arguments);
    ASSERT_EQ(run.exitCode, 0);
    const auto picture = LoadPng(dir / L"out.png");
    ASSERT_NE(picture, nullptr);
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
        std::string name = info.param.reference;
        name = name.substr(0, name.find('.'));
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The gallery of every control class, one picture per tab page (the README shows the lists).
class GalleryPictures : public ::testing::TestWithParam<int> {};

TEST_P(GalleryPictures, MatchTheirReferences)
{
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
    EXPECT_EQ(run.output, Preview({L"--layout", kSample}).output);
    // Clicks land where the logical layout says.
    const PreviewRun clicked =
        Preview({L"--scale", L"1.5", L"--click", L"agree", L"--layout", kSample});
    EXPECT_NE(clicked.output.find(
                  "\"name\":\"agree\",\"class\":\"CheckBox\",\"x\":16,\"y\":124,\"width\":200,"
                  "\"height\":24,\"visible\":true,\"enabled\":true,\"selected\":true"),
              std::string::npos)
        << clicked.output;
}

TEST(SkinPreviewTest, LayoutReportsEveryControlWhereTheWindowPutsIt)
{
    const PreviewRun run = Preview({L"--layout", kSample});
    ASSERT_EQ(run.exitCode, 0);
    Json::Value controls;
    Json::Reader reader;
    ASSERT_TRUE(reader.parse(run.output, controls)) << run.output;
    ASSERT_TRUE(controls.isArray());
    std::map<std::string, Json::Value> byName;
    for (const Json::Value& control : controls)
        byName[control["name"].asString()] = control;
    const Json::Value& ok = byName["okBtn"];
    EXPECT_EQ(ok["class"].asString(), "Button");
    EXPECT_EQ(ok["width"].asInt(), 96);
    EXPECT_EQ(ok["height"].asInt(), 28);
    EXPECT_EQ(ok["x"].asInt() + ok["width"].asInt(), 480 - 16 - 96 - 8);
    EXPECT_EQ(ok["text"].asString(), "Install");
    EXPECT_TRUE(byName["oneClick"]["selected"].asBool());
    EXPECT_EQ(byName["pages"]["selected"].asInt(), 0);
    EXPECT_FALSE(byName["status"]["visible"].asBool());
}

TEST(SkinPreviewTest, MarkupThatCantBeBuiltEndsWithExitCodeOne)
{
    test::TempDir dir;
    test::WriteFile(dir / L"Broken.xml", "<Window><Button></Window>");
    EXPECT_EQ(Preview({dir / L"Broken.xml"}).exitCode, 1);
    EXPECT_EQ(Preview({dir / L"Missing.xml"}).exitCode, 1);
    EXPECT_EQ(Preview({L"--select", L"nothing=1", kSample}).exitCode, 2);
    EXPECT_EQ(Preview({L"--bogus", kSample}).exitCode, 2);
}

TEST(SkinPreviewTest, ReadsTheSkinFromAnArchive)
{
    test::TempDir dir;
    const std::string folder = TOVANEL_SAMPLE_SKIN_DIR;
    const std::wstring archive = dir / L"skin.zip";
    platform::Process zip;
    std::string error;
    ASSERT_TRUE(zip.Start({L"bsdtar", L"--format", L"zip", L"-cf", archive, L"-C",
                           test::Wide(folder), L"Sample.xml", L"btn5.png", L"radio.png",
                           L"radio_on.png", L"check.png", L"check_on.png", L"fore.png"},
                          error))
        << error;
    ASSERT_EQ(zip.Wait(), 0);
    const PreviewRun fromArchive =
        Preview({L"--png", dir / L"a.png", L"--archive", archive, L"Sample.xml"});
    ASSERT_EQ(fromArchive.exitCode, 0);
    const auto picture = LoadPng(dir / L"a.png");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(test::CompareWithReference(*picture, "uikit/window/reference/sample-welcome.png"),
              "");
}

} // namespace

namespace {

void WritePicture(const std::wstring& path, int size, std::uint32_t color)
{
    auto bitmap = platform::Bitmap::Create(size, size);
    for (int i = 0; i < size * size; ++i)
        std::memcpy(bitmap->Pixels() + i * 4, &color, 4);
    bitmap->PixelsChanged();
    ASSERT_TRUE(bitmap->SavePng(path));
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
        const int s = picture->Width() / 40;
        EXPECT_EQ(picture->PixelAt(10 * s, 10 * s), face) << "scale " << test::Utf8(scale);
        EXPECT_EQ(picture->PixelAt(1, 1), face); // the corners from the same picture
        EXPECT_EQ(picture->PixelAt(30 * s, 10 * s), 0xFF00FF00u);
    }
}
