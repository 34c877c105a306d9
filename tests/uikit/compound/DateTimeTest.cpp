/*
 * Tests the date control in two layers: the static Date helpers for weekday, month length, day and
 * month arithmetic, and DateTime's Parse and Format, then a fixture that opens an offscreen window
 * holding a DateTime field, a button and a filler control. The window tests open its pop-up
 * calendar with clicks and keys and read it through GetPicker, which is null whenever the calendar
 * is closed. They count the "textchanged" notes the window records, so a chosen date must be
 * reported once and a cancelled one not at all.
 */
#include "uikit/window/WindowFixtures.h"

#include "support/TestSupport.h"
#include "uikit/compound/DateTime.h"

#include <gtest/gtest.h>

using namespace uikit;
using test::TestWindow;

namespace {

TEST(DateTest, CalendarArithmeticAndText)
{
    EXPECT_EQ(Date::DayOfWeek({2026, 12, 13}), 0); // a Sunday
    // DayOfWeek counts from 0 for Sunday, so 6 is a Saturday and 4 a Thursday; January 1 of year 1
    // comes out as 1, a Monday.
    EXPECT_EQ(Date::DayOfWeek({2000, 1, 1}), 6);
    EXPECT_EQ(Date::DayOfWeek({1970, 1, 1}), 4);
    EXPECT_EQ(Date::DayOfWeek({1, 1, 1}), 1);
    EXPECT_EQ(Date::DaysInMonth(2024, 2), 29);
    // 1900 divides by 100 but not by 400, so it has no leap day; 2000 divides by 400 and keeps it.
    EXPECT_EQ(Date::DaysInMonth(1900, 2), 28);
    EXPECT_EQ(Date::DaysInMonth(2000, 2), 29);
    EXPECT_EQ(Date::AddDays({2024, 2, 28}, 2), (Date{2024, 3, 1}));
    EXPECT_EQ(Date::AddDays({2026, 12, 31}, 1), (Date{2027, 1, 1}));
    EXPECT_EQ(Date::AddDays({1, 1, 1}, -5), (Date{1, 1, 1})) << "kept within the calendar";
    EXPECT_EQ(Date::AddDays({9999, 12, 31}, 1), (Date{9999, 12, 31}));
    // The day is clamped to the length of the target month: January 31 plus one month lands on
    // February 29 in leap year 2024.
    EXPECT_EQ(Date::AddMonths({2024, 1, 31}, 1), (Date{2024, 2, 29}));
    // Fifteen months back from March 2024: twelve reach March 2023 and three more reach December
    // 2022, with the day kept.
    EXPECT_EQ(Date::AddMonths({2024, 3, 15}, -15), (Date{2022, 12, 15}));
    // Every day of four centuries goes to its number and back.
    Date day{1999, 12, 25};
    // 146097 days make exactly 400 Gregorian years, so steps of 13 cross every month length and
    // leap rule; each step must give a valid date and undo exactly.
    for (int i = 0; i < 146097; i += 13) {
        const Date next = Date::AddDays(day, 13);
        ASSERT_TRUE(Date::IsValid(next));
        ASSERT_EQ(Date::AddDays(next, -13), day);
        day = next;
    }

    struct Case {
        const wchar_t* text;
        bool valid;
        Date date;
    };
    // Parse is expected to skip leading spaces, accept years shorter than four digits and ignore
    // text after the day, but to refuse zero or out-of-range fields, a February 29 outside leap
    // years, other separators, empty text and overlong numbers.
    const Case cases[] = {
        {L"2026-12-13", true, {2026, 12, 13}},
        {L"  7-1-2", true, {7, 1, 2}},
        {L"0000-00-00", false, {}},
        {L"99999-99-99", false, {}},
        {L"2023-02-29", false, {}},
        {L"2024-02-29", true, {2024, 2, 29}},
        {L"2026-13-01", false, {}},
        {L"2026/12/13", false, {}},
        {L"2026-12-13x", true, {2026, 12, 13}},
        {L"", false, {}},
        {L"9999999999999-1-1", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Utf8(c.text));
        Date parsed;
        EXPECT_EQ(DateTime::Parse(c.text, parsed), c.valid);
        if (c.valid) {
            EXPECT_EQ(parsed, c.date);
        }
    }
    // The year is padded with spaces to four columns and month and day with zeros to two, so {7,
    // 1, 2} gives "   7-01-02".
    EXPECT_EQ(DateTime::Format({7, 1, 2}), L"   7-01-02");
    EXPECT_EQ(DateTime::Format({2026, 12, 3}), L"2026-12-03");
}

class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override { test::UseOffscreenWindows(); }
    static std::wstring Markup(const wchar_t* text)
    {
        // The button named "other" gives a place to click outside the field, and the trailing
        // Control takes the rest of the layout.
        return std::wstring(L"<Window size=\"260,300\"><Font id=\"0\" name=\"DejaVu Sans\" "
                            L"size=\"12\" default=\"true\"/><VerticalLayout>"
                            L"<DateTime name=\"date\" height=\"24\" width=\"120\" text=\"") +
               text +
               L"\"/><Button name=\"other\" height=\"24\"/><Control/></VerticalLayout></Window>";
    }
};

TEST_F(DateTimeTest, AClickOpensTheCalendarWhereAClickOnADayChoosesIt)
{
    TestWindow window(Markup(L"2024-02-10"));
    ASSERT_NE(window.Open(), 0u);
    auto& date = *static_cast<DateTime*>(window.Find(L"date"));
    EXPECT_EQ(date.GetText(), L"2024-02-10");
    // Cleared so that notes raised while the window opened do not count toward the one change
    // expected below.
    window.notes.clear();

    test::Click(window.GetHWND(), date);
    DateTimeWnd* picker = date.GetPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->GetWindowClassName(), L"DateTimeWnd");
    ASSERT_TRUE(platform::IsWindowVisible(picker->GetHWND()));
    PaintManager& calendar = picker->GetPaintManager();
    EXPECT_EQ(calendar.FindControl(L"title")->GetText(), L"2024-02");
    // February 2024 began on a Thursday: the first row starts on Sunday, January 28.
    EXPECT_EQ(calendar.FindControl(L"day0")->GetText(), L"28");
    EXPECT_EQ(calendar.FindControl(L"day4")->GetText(), L"1");
    // Cell 0 is January 28 and cell 4 February 1, so cell 32 is 28 days later: February 29.
    EXPECT_EQ(picker->CellDate(32), (Date{2024, 2, 29}));

    // To March, then a click on the 14th.
    test::Click(picker->GetHWND(), *calendar.FindControl(L"next"));
    EXPECT_EQ(calendar.FindControl(L"title")->GetText(), L"2024-03");
    // A Friday start puts March 1 in cell 5, so the 14th is 13 cells later, in cell 18.
    Control& fourteenth = *calendar.FindControl(L"day18"); // March 2024 began on a Friday
    EXPECT_EQ(fourteenth.GetText(), L"14");
    test::Click(picker->GetHWND(), fourteenth);
    EXPECT_EQ(date.GetPicker(), nullptr);
    EXPECT_EQ(date.GetText(), L"2024-03-14");
    EXPECT_EQ(window.NotesOf(L"textchanged").size(), 1u);
}

TEST_F(DateTimeTest, KeysMoveTheCursorEnterTakesItEscapeLeavesTheDate)
{
    TestWindow window(Markup(L"2024-01-31"));
    ASSERT_NE(window.Open(), 0u);
    auto& date = *static_cast<DateTime*>(window.Find(L"date"));
    date.SetFocus();
    test::RunUntilIdle();

    test::PressKey(window.GetHWND(), platform::kVkDown, false, true); // Alt+Down
    ASSERT_NE(date.GetPicker(), nullptr);
    struct Step {
        std::uintptr_t key;
        Date cursor;
    };
    // From January 31: Right gives February 1, Down a week later gives the 8th, Left the 7th, Up
    // back a week to January 31, Next a month on clamped to February 29, Prior a month back to
    // January 29, End the month's last day and Home its first.
    const Step steps[] = {
        {platform::kVkRight, {2024, 2, 1}}, {platform::kVkDown, {2024, 2, 8}},
        {platform::kVkLeft, {2024, 2, 7}},  {platform::kVkUp, {2024, 1, 31}},
        {platform::kVkNext, {2024, 2, 29}}, {platform::kVkPrior, {2024, 1, 29}},
        {platform::kVkEnd, {2024, 1, 31}},  {platform::kVkHome, {2024, 1, 1}},
    };
    for (const Step& step : steps) {
        test::PressKey(window.GetHWND(), step.key);
        ASSERT_NE(date.GetPicker(), nullptr);
        EXPECT_EQ(date.GetPicker()->GetCursor(), step.cursor);
    }
    test::PressKey(window.GetHWND(), platform::kVkEscape);
    EXPECT_EQ(date.GetPicker(), nullptr);
    EXPECT_TRUE(platform::IsWindow(window.GetHWND())) << "Escape closed the calendar only";
    // Moving the cursor never touched the text, and Escape took none of it.
    EXPECT_EQ(date.GetText(), L"2024-01-31");

    test::PressKey(window.GetHWND(), platform::kVkSpace);
    ASSERT_NE(date.GetPicker(), nullptr);
    test::PressKey(window.GetHWND(), platform::kVkRight);
    test::PressKey(window.GetHWND(), platform::kVkReturn);
    EXPECT_EQ(date.GetPicker(), nullptr);
    EXPECT_EQ(date.GetText(), L"2024-02-01");
    // One note only, since Escape earlier changed nothing.
    EXPECT_EQ(window.NotesOf(L"textchanged").size(), 1u);

    // A click elsewhere closes the calendar; text that is no date changes nothing.
    test::Click(window.GetHWND(), date);
    ASSERT_NE(date.GetPicker(), nullptr);
    test::Click(window.GetHWND(), *window.Find(L"other"));
    EXPECT_EQ(date.GetPicker(), nullptr);
    // Text that does not parse is refused and the last date stays.
    date.SetText(L"99999-99-99");
    EXPECT_EQ(date.GetText(), L"2024-02-01");
}

TEST_F(DateTimeTest, ADateThatIsNoneInTheMarkupShowsToday)
{
    TestWindow window(Markup(L"0000-00-00"));
    ASSERT_NE(window.Open(), 0u);
    // "0000-00-00" fails to parse, so the field starts on today's date.
    EXPECT_EQ(static_cast<DateTime*>(window.Find(L"date"))->GetDate(), Date::Today());
}

} // namespace
