/*
 * Tests a frame sequence that shows numbered frames from a template, one per Tick. The Frames
 * helper reads each Tick as a frame number or -1 and notes when the sequence asks to stop.
 * Sequence builds one with the template "f%d", so every frame text is "f" followed by its number.
 * The tests check the frame order for each loop and round-trip setting, how templates are
 * formatted, and how attributes are parsed. Last, a label and a button built from markup in a real
 * window are run on the timer kTimerId.
 */
#include "ui/FrameSequence.h"
#include "ui/InstallerWnd.h"
#include "ui/SequenceButton.h"
#include "ui/SequenceLabel.h"

#include "support/TestSupport.h"
#include "uikit/window/WindowFixtures.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// The frame numbers of `ticks` ticks, with -1 for a tick that showed nothing new, and
// whether the sequence stopped.
std::vector<int> Frames(FrameSequence& sequence, int ticks, bool* stopped = nullptr)
{
    std::vector<int> frames;
    for (int i = 0; i < ticks; ++i) {
        bool stop = false;
        const auto frame = sequence.Tick(stop);
        // substr(1) drops the leading "f" of the "f%d" template, so "f12" gives 12. A tick that
        // returns nothing records -1.
        frames.push_back(frame ? std::stoi(test::Utf8(frame->substr(1))) : -1);
        if (stop && stopped != nullptr)
            *stopped = true;
        // Stopping ends the loop early, so the result can be shorter than `ticks`: "once forward"
        // asks for 6 ticks and gets 4 values.
        if (stop)
            break;
    }
    return frames;
}

// Only count, loop and roundTrip vary between cases. The constructor's arguments are the span 30
// and the round-trip flag.
FrameSequence Sequence(int count, bool loop, bool roundTrip)
{
    FrameSequence sequence(30, roundTrip);
    sequence.frameTemplate = L"f%d";
    sequence.count = count;
    sequence.loop = loop;
    return sequence;
}

TEST(FrameSequenceTest, FramesComeInTheOrderTheFlagsSay)
{
    struct Case {
        const char* what;
        int count;
        bool loop, roundTrip;
        int ticks;
        std::vector<int> frames;
        bool stops;
    } cases[] = {
        {"looping forward", 3, true, false, 7, {0, 1, 2, 0, 1, 2, 0}, false},
        {"looping round trip", 4, true, true, 9, {0, 1, 2, 3, 2, 1, 0, 1, 2}, false},
        {"once forward: the last frame stays", 3, false, false, 6, {0, 1, 2, -1}, true},
        {"once round trip: ends showing frame 1", 3, false, true, 9, {0, 1, 2, 1, -1}, true},
        {"no frames: nothing at all", 0, true, true, 3, {-1, -1, -1}, false},
        {"one frame and a round trip: it just repeats", 1, true, true, 3, {0, 0, 0}, false},
    };
    // Each case gets a fresh sequence. A round trip does not repeat its end frames: with 4 frames
    // it goes 0,1,2,3,2,1,0, a period of 2*(4-1)=6 ticks. With no frames every tick is -1 and the
    // sequence never stops.
    for (const Case& c : cases) {
        FrameSequence sequence = Sequence(c.count, c.loop, c.roundTrip);
        bool stopped = false;
        EXPECT_EQ(Frames(sequence, c.ticks, &stopped), c.frames) << c.what;
        EXPECT_EQ(stopped, c.stops) << c.what;
    }
}

TEST(FrameSequenceTest, TemplatesTakeTheNumberOnceAndStayBounded)
{
    EXPECT_EQ(FrameSequence::Format(L"file='loading%d.png' dest='0,0,8,8'", 12),
              L"file='loading12.png' dest='0,0,8,8'");
    EXPECT_EQ(FrameSequence::Format(L"still.png", 5), L"still.png");
    // Only the first "%d" takes the number; the second is copied as it is.
    EXPECT_EQ(FrameSequence::Format(L"a%db%d", 7), L"a7b%d");
    // Formatting a 1002-character template gives exactly kMaxDescription - 1 characters, so the
    // output is cut at that bound.
    EXPECT_EQ(FrameSequence::Format(std::wstring(1000, L'x') + L"%d", 1).size(),
              FrameSequence::kMaxDescription - 1);
}

TEST(FrameSequenceTest, BooleanAttributesAreOnUnlessExactlyFalse)
{
    FrameSequence sequence(60, true);
    // The name matches without regard to case, and the true result says it was taken. "FALSE" in
    // capitals is not "false", so loop stays on.
    EXPECT_TRUE(sequence.SetAttribute(L"SequenceLoop", L"FALSE"));
    EXPECT_TRUE(sequence.loop);
    sequence.SetAttribute(L"sequenceloop", L"false");
    EXPECT_FALSE(sequence.loop);
    sequence.SetAttribute(L"AUTOSTART", L"yes");
    EXPECT_TRUE(sequence.autoStart);
    sequence.SetAttribute(L"sequenceround", L"false");
    EXPECT_FALSE(sequence.roundTrip);
    // A negative count is held at 0.
    sequence.SetAttribute(L"SEQUENCECOUNT", L"-4");
    EXPECT_EQ(sequence.count, 0);
    EXPECT_FALSE(sequence.SetAttribute(L"SequenceBkImage", L"x%d")); // this one matches exactly
    EXPECT_TRUE(sequence.SetAttribute(L"sequencebkimage", L"x%d"));
}

// Hands element names to CreateInstallerControl, so the markup's SequenceLabel and SequenceButton
// elements can be built.
class Controls : public uikit::BuilderCallback {
public:
    std::unique_ptr<uikit::Control> CreateControl(std::wstring_view name) override
    {
        return CreateInstallerControl(name);
    }
};

// A test window whose builder callback goes through Controls.
class SequenceWindow : public test::TestWindow {
public:
    using TestWindow::TestWindow;
    std::unique_ptr<uikit::Control> CreateControl(std::wstring_view name) override
    {
        return m_Controls.CreateControl(name);
    }

private:
    Controls m_Controls;
};

TEST(SequenceControlsTest, TheLabelRunsOnTimer2100FromStartAndTheButtonByItself)
{
    test::UseOffscreenWindows();
    uikit::UiContext context;
    SequenceWindow window(LR"(<Window size="100,60"><VerticalLayout>
        <SequenceLabel name="spin" height="20" bkimage="idle.png" sequencebkimage="frame%d.png" sequencecount="3" sequencespan="5"/>
        <SequenceButton name="pulse" height="20" sequencebkimage="pulse%d.png" sequencecount="2" sequencespan="5" autostart="true"/>
      </VerticalLayout></Window>)");
    ASSERT_NE(window.Open(), 0u);
    auto* spin = static_cast<SequenceLabel*>(window.Find(L"spin"));
    auto* pulse = static_cast<SequenceButton*>(window.Find(L"pulse"));
    ASSERT_NE(spin, nullptr);
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(spin->GetClass(), L"SequenceLabel");
    EXPECT_EQ(spin->GetBkImage(), L"idle.png"); // until started

    // The button started by itself; the label waits for Start. Missing frames draw nothing.
    spin->Start();
    platform::Message message;
    // Pumps messages until eight timer notes are recorded or GetMessage returns false. Every note
    // must carry kTimerId, whichever of the two controls it came from.
    while (window.NotesOf(L"timer").size() < 8 && platform::GetMessage(message))
        platform::DispatchMessage(message);
    for (const test::Note& tick : window.NotesOf(L"timer"))
        EXPECT_EQ(tick.wParam, FrameSequence::kTimerId);
    // Only the prefix is checked, because which frame is showing depends on how many ticks each
    // control has had.
    EXPECT_EQ(spin->GetBkImage().substr(0, 5), L"frame");
    EXPECT_EQ(pulse->GetBkImage().substr(0, 5), L"pulse");

    // A second Start restarts from the first frame and keeps one timer.
    spin->Start();
    // SetTimer is expected to refuse here, because the second Start left kTimerId already set on
    // spin.
    EXPECT_FALSE(window.GetPaintManager().SetTimer(spin, FrameSequence::kTimerId, 5));
    window.notes.clear();
    while (window.NotesOf(L"timer").empty() && platform::GetMessage(message))
        platform::DispatchMessage(message);
    // Waits for a tick after the clear, then for at most three more ticks until the restarted
    // sequence shows frame0.png.
    while (spin->GetBkImage() != L"frame0.png" && window.NotesOf(L"timer").size() < 3 &&
           platform::GetMessage(message))
        platform::DispatchMessage(message);
    EXPECT_EQ(spin->GetBkImage(), L"frame0.png");

    // Stopped the way the main window stops it: the frame stays.
    window.GetPaintManager().KillTimer(spin, FrameSequence::kTimerId);
    const std::wstring shown = spin->GetBkImage();
    window.GetPaintManager().KillTimer(pulse, FrameSequence::kTimerId);
    test::RunUntilIdle();
    EXPECT_EQ(spin->GetBkImage(), shown);
}

} // namespace
