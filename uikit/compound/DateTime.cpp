/*
 * Implements a date field with a calendar pop-up. The Date helpers convert between calendar dates
 * and a day count from 0001-01-01, so day and month arithmetic is done on plain numbers and
 * clamped to 0001-01-01 through 9999-12-31. DateTime keeps m_Date and shows it as year-month-day
 * text; typed text reaches the date only through Parse. DateTimeWnd builds a grid of six weeks
 * around a cursor date, redraws every cell through Refresh when the cursor moves, and hands a
 * chosen date back through Choose. The field and the picker share m_Picker, which is set while the
 * picker is open and cleared when it closes.
 */
#include "uikit/compound/DateTime.h"

#include "platform/Clock.h"
#include "platform/Window.h"
#include "uikit/controls/Button.h"
#include "uikit/core/PaintManager.h"
#include "util/WideFormat.h"

#include <algorithm>

namespace uikit {

namespace {

// One day cell; the pop-up is seven of these wide.
constexpr int kCellWidth = 28;
constexpr int kCellHeight = 22;
// Height of the month bar and of the today button.
constexpr int kBarHeight = 24;
constexpr std::uint32_t kCursorColor = 0xFFC1E3FF;
constexpr std::uint32_t kOtherMonthText = 0xFFA0A0A0;
constexpr std::uint32_t kTodayBorder = 0xFF2F7BFF;

// Days from 0001-01-01 (day 0) and back, in the proleptic Gregorian calendar.
long long DaysFromCivil(const Date& date)
{
    // Treats March as the first month, so the leap day falls at the end of the year, and January
    // and February count in the previous year. For 0001-01-01, y is 0, monthIndex is 10 and
    // dayOfYear is 306, which the final subtraction turns into day 0.
    const long long y = date.month <= 2 ? date.year - 1 : date.year;
    // Each 400-year era has the same 146097 days.
    const long long era = y / 400;
    const long long yearOfEra = y - era * 400;
    const long long monthIndex = date.month > 2 ? date.month - 3 : date.month + 9;
    // (153 * monthIndex + 2) / 5 gives the days before each month of the March-based year: 0 for
    // March, 31 for April, 306 for January.
    const long long dayOfYear = (153 * monthIndex + 2) / 5 + date.day - 1;
    // Adds a day for each fourth year and takes one back for each hundredth; the 400th year is
    // left to the era.
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 306; // 0001-03-01 is day 59 of the count
}

Date CivilFromDays(long long days)
{
    // Undoes the shift in DaysFromCivil. Day 0 becomes 306, in era 0 and year 0 of that era, with
    // monthIndex 10, which the lines below turn into 0001-01-01.
    days += 306;
    const long long era = days / 146097;
    const long long dayOfEra = days - era * 146097;
    // Removes the leap days before dividing by 365, so the last day of a leap year still lands in
    // its own year.
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    Date date;
    date.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // monthIndex 0 to 9 are March to December; 10 and 11 are January and February, which belong to
    // the next civil year.
    date.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
    return date;
}

} // namespace

bool Date::IsValid(const Date& date)
{
    // Only years 1 to 9999 count, the range that AddDays and AddMonths clamp to.
    return date.year >= 1 && date.year <= 9999 && date.month >= 1 && date.month <= 12 &&
           date.day >= 1 && date.day <= DaysInMonth(date.year, date.month);
}

int Date::DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month out of range reports 0 days, so IsValid rejects any day in it.
    if (month < 1 || month > 12)
        return 0;
    // Gregorian leap years: 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

int Date::DayOfWeek(const Date& date)
{
    // 0001-01-01 was a Monday.
    return static_cast<int>((DaysFromCivil(date) % 7 + 7 + 1) % 7);
}

Date Date::AddDays(const Date& date, long long days)
{
    // The sum is clamped to the first and last valid days, so moving past either end stops there.
    const long long first = DaysFromCivil({1, 1, 1});
    const long long last = DaysFromCivil({9999, 12, 31});
    return CivilFromDays(std::clamp(DaysFromCivil(date) + days, first, last));
}

Date Date::AddMonths(const Date& date, int months)
{
    // Counts months from year 0 January, clamped between 0001-01 (12) and 9999-12.
    const long long index = std::clamp(
        static_cast<long long>(date.year) * 12 + (date.month - 1) + months, 12LL, 9999LL * 12 + 11);
    Date moved{static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, date.day};
    // The day is cut to the new month's length: 2024-01-31 plus one month gives 2024-02-29.
    moved.day = std::min(moved.day, DaysInMonth(moved.year, moved.month));
    return moved;
}

Date Date::Today()
{
    const platform::LocalTime now = platform::CurrentLocalTime();
    return {now.year, now.month, now.day};
}

// ---- the control ----

DateTime::DateTime()
    : m_Date(Date::Today())
{
    // Label::SetText shows the text directly, without DateTime's own parsing.
    Label::SetText(Format(m_Date));
}

DateTime::~DateTime()
{
    ClosePicker();
}

std::wstring_view DateTime::GetClass() const
{
    return L"DateTime";
}

void* DateTime::GetInterface(std::wstring_view name)
{
    return name == L"DateTime" ? this : Label::GetInterface(name);
}

unsigned DateTime::GetBehaviourFlags() const
{
    // Tab reaches the field only while keyboard input is enabled.
    return (IsKeyboardEnabled() ? unsigned{kFlagTabStop} : 0u) | kFlagSetCursor;
}

std::wstring DateTime::Format(const Date& date)
{
    // Room for the year, two-digit month and day, and the separators; the length the formatter
    // returns sizes the string.
    wchar_t text[32];
    const std::size_t length =
        util::FormatWide(text, 32, L"%4d-%02d-%02d", date.year, date.month, date.day);
    return std::wstring(text, length);
}

bool DateTime::Parse(std::wstring_view text, Date& date)
{
    // Digits, '-', digits, '-', digits; numbers of a sensible length only.
    int parts[3] = {};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        // Spaces before each number are skipped.
        while (at < text.size() && text[at] == L' ')
            ++at;
        std::size_t digits = 0;
        long value = 0;
        // At most six digits are read, so value stays well inside the int range.
        while (at < text.size() && text[at] >= L'0' && text[at] <= L'9' && digits < 6) {
            value = value * 10 + (text[at++] - L'0');
            ++digits;
        }
        // A part with no digits, or a seventh digit right after six, rejects the text.
        if (digits == 0 || (at < text.size() && text[at] >= L'0' && text[at] <= L'9'))
            return false;
        parts[i] = static_cast<int>(value);
        if (i < 2) {
            // Each of the first two numbers must be followed by '-': "2024-5-7" reads as 2024, 5,
            // 7, while "2024/05/07" fails.
            if (at >= text.size() || text[at] != L'-')
                return false;
            ++at;
        }
    }
    const Date parsed{parts[0], parts[1], parts[2]};
    // Day and month ranges are checked after parsing: "2023-02-29" parses but is refused, and date
    // keeps its old value.
    if (!Date::IsValid(parsed))
        return false;
    date = parsed;
    return true;
}

void DateTime::SetText(std::wstring_view text)
{
    Date parsed;
    // Text that does not form a valid date leaves both the date and the shown text as they were.
    if (Parse(text, parsed))
        SetDate(parsed);
}

bool DateTime::SetDate(const Date& date)
{
    if (!Date::IsValid(date))
        return false;
    m_Date = date;
    // The base SetText is used because DateTime::SetText would parse the text back.
    Label::SetText(Format(date));
    return true;
}

void DateTime::Choose(const Date& date)
{
    // Choosing the date already shown, or an invalid one, sends nothing; only a real change
    // notifies "textchanged".
    if (date == m_Date || !SetDate(date))
        return;
    if (m_Manager != nullptr)
        m_Manager->SendNotify(this, L"textchanged");
}

bool DateTime::OpenPicker()
{
    // Refused while a picker is open or the field is disabled.
    if (m_Picker != nullptr || !IsEnabled())
        return false;
    auto* picker = new DateTimeWnd(*this); // frees itself with its window
    // Set before Open, so the picker's OnClosing check matches it even if the picker closes while
    // opening.
    m_Picker = picker;
    if (!picker->Open()) {
        // A picker that failed to open is not kept.
        m_Picker = nullptr;
        return false;
    }
    Invalidate();
    NotifyAccessible(AccessibleChange::States);
    return true;
}

void DateTime::ClosePicker()
{
    if (m_Picker != nullptr && m_Picker->GetHWND() != 0)
        platform::DestroyWindow(m_Picker->GetHWND());
    // Cleared even when the picker had no window handle.
    m_Picker = nullptr;
}

void DateTime::GetAccessibleInfo(AccessibleInfo& info) const
{
    Label::GetAccessibleInfo(info);
    info.role = AccessibleRole::DateEditor;
    info.states |= platform::kAccExpandable;
    if (m_Picker != nullptr)
        info.states |= platform::kAccExpanded;
    info.actions = {L"press"};
}

bool DateTime::DoAccessibleAction(int index)
{
    if (index != 0 || !IsVisible() || !IsEnabled())
        return false;
    SetFocus();
    // Toggles the picker as a click on the field does.
    if (m_Picker != nullptr)
        ClosePicker();
    else
        OpenPicker();
    return true;
}

void DateTime::DoEvent(UiEvent& event)
{
    if (ForwardDisabledMouse(event))
        return;
    switch (event.type) {
    case kEventButtonDown:
        // A press inside the field takes the focus, then toggles the picker.
        if (IsEnabled() && platform::Contains(m_Item, event.mouse)) {
            SetFocus();
            if (m_Picker != nullptr)
                ClosePicker();
            else
                OpenPicker();
        }
        return;
    case kEventSysKey:
        // Down with the system key only opens; with a picker already open, OpenPicker refuses and
        // nothing changes.
        if (event.key == platform::kVkDown && IsEnabled()) {
            OpenPicker();
            return;
        }
        break;
    case kEventKeyDown:
        // Space opens the picker when none is open; other keys reach the label.
        if (event.key == platform::kVkSpace && IsEnabled() && m_Picker == nullptr) {
            OpenPicker();
            return;
        }
        break;
    case kEventKillFocus:
        // Losing the focus closes the picker, and the event still reaches the label.
        ClosePicker();
        break;
    default:
        break;
    }
    Label::DoEvent(event);
}

// ---- the calendar ----

DateTimeWnd::DateTimeWnd(DateTime& owner)
    : PopupWnd(owner)
    , m_Owner(owner)
    , m_Cursor(owner.GetDate())
{
}

DateTimeWnd::~DateTimeWnd() = default;

bool DateTimeWnd::Open()
{
    // Seven cells plus 2 wide (198). High enough for the month bar, the 20-pixel weekday row, six
    // weeks and the today bar, plus 2: 48 + 20 + 132 + 2 = 202.
    return PopupWnd::Open({7 * kCellWidth + 2, 2 * kBarHeight + 20 + 6 * kCellHeight + 2});
}

void DateTimeWnd::BuildContent(VerticalLayout& root)
{
    auto header = std::make_unique<HorizontalLayout>();
    header->SetFixedHeight(kBarHeight);
    header->SetBkColor(0xFFE6EAF0);
    // The bar is a previous button, the month title and a next button, 28 + 140 + 28 pixels, the
    // width of the seven cells.
    for (const wchar_t* name : {L"prev", L"title", L"next"}) {
        std::unique_ptr<Label> part = std::wstring_view(name) == L"title"
                                          ? std::make_unique<Label>()
                                          : std::make_unique<Button>();
        part->SetName(name);
        part->SetAttribute(L"align", L"center");
        if (std::wstring_view(name) != L"title") {
            part->SetFixedWidth(kCellWidth);
            part->SetText(std::wstring_view(name) == L"prev" ? L"<" : L">");
            part->SetAttribute(L"hotbkcolor", L"#FFD0D8E4");
        } else {
            part->SetFixedWidth(5 * kCellWidth);
            // A plain pointer; the header row owns the title once it is added.
            m_Title = part.get();
        }
        header->Add(std::move(part));
    }
    root.Add(std::move(header));

    auto weekdays = std::make_unique<HorizontalLayout>();
    weekdays->SetFixedHeight(20);
    for (const wchar_t* day : {L"Su", L"Mo", L"Tu", L"We", L"Th", L"Fr", L"Sa"}) {
        auto label = std::make_unique<Label>();
        label->SetText(day);
        label->SetFixedWidth(kCellWidth);
        label->SetAttribute(L"align", L"center");
        label->SetTextColor(0xFF707070);
        weekdays->Add(std::move(label));
    }
    root.Add(std::move(weekdays));

    // Six weeks of seven cells cover any month: a 31-day month starting on a Saturday needs cells
    // 6 to 36.
    for (int row = 0; row < 6; ++row) {
        auto week = std::make_unique<HorizontalLayout>();
        week->SetFixedHeight(kCellHeight);
        for (int column = 0; column < 7; ++column) {
            const int cell = row * 7 + column;
            auto button = std::make_unique<Button>();
            // Notify matches a clicked cell by pointer; the name only marks it as a day cell.
            button->SetName(L"day" + std::to_wstring(cell));
            button->SetFixedWidth(kCellWidth);
            button->SetAttribute(L"align", L"center");
            button->SetAttribute(L"hotbkcolor", L"#FFE9F5FF");
            m_Cells[static_cast<std::size_t>(cell)] = button.get();
            week->Add(std::move(button));
        }
        root.Add(std::move(week));
    }

    auto today = std::make_unique<Button>();
    today->SetName(L"today");
    today->SetFixedHeight(kBarHeight);
    today->SetFixedWidth(7 * kCellWidth);
    // The today text is fixed when the picker is built.
    today->SetText(L"Today: " + DateTime::Format(Date::Today()));
    today->SetAttribute(L"align", L"center");
    today->SetAttribute(L"hotbkcolor", L"#FFE9F5FF");
    root.Add(std::move(today));
    // Fills the cells for the cursor's month once every part exists.
    Refresh();
}

Date DateTimeWnd::CellDate(int cell) const
{
    // Cell 0 is the Sunday on or before the 1st. If the 1st is a Wednesday (3), cell 0 is three
    // days earlier and cell 3 is the 1st; cells outside the month show the neighbouring months'
    // days.
    const Date first{m_Cursor.year, m_Cursor.month, 1};
    return Date::AddDays(first, cell - Date::DayOfWeek(first));
}

void DateTimeWnd::Refresh()
{
    if (m_Title != nullptr)
        m_Title->SetText(DateTime::Format(m_Cursor).substr(0, 7));
    const Date today = Date::Today();
    for (int cell = 0; cell < kCells; ++cell) {
        Button* button = m_Cells[static_cast<std::size_t>(cell)];
        const Date date = CellDate(cell);
        button->SetText(std::to_wstring(date.day));
        // Days of other months are greyed, the cursor's day gets the cursor background, and today
        // gets a one-pixel border.
        button->SetTextColor(date.month == m_Cursor.month ? 0xFF000000 : kOtherMonthText);
        button->SetBkColor(date == m_Cursor ? kCursorColor : 0);
        button->SetBorderSize(date == today ? Rect{1, 1, 1, 1} : Rect{});
        button->SetBorderColor(kTodayBorder);
    }
}

void DateTimeWnd::MoveCursor(const Date& date)
{
    m_Cursor = date;
    // Every cursor move redraws the whole grid, so moving into another month turns the page.
    Refresh();
}

void DateTimeWnd::Notify(Notification& notification)
{
    // Only clicks that come from a control count.
    if (notification.type != L"click" || notification.sender == nullptr)
        return;
    const std::wstring& name = notification.sender->GetName();
    if (name == L"prev" || name == L"next") {
        // Previous and next move the cursor by a month without choosing a date; the day is cut to
        // fit, as AddMonths does.
        MoveCursor(Date::AddMonths(m_Cursor, name == L"prev" ? -1 : 1));
    } else if (name == L"today") {
        // Chooses the current date and closes, wherever the cursor is.
        m_Owner.Choose(Date::Today());
        RequestClose();
    } else if (name.rfind(L"day", 0) == 0) {
        // The cell is found by pointer rather than from its name.
        for (int cell = 0; cell < kCells; ++cell) {
            if (m_Cells[static_cast<std::size_t>(cell)] == notification.sender) {
                m_Owner.Choose(CellDate(cell));
                RequestClose();
                return;
            }
        }
    }
}

bool DateTimeWnd::OnOwnerKey(std::uintptr_t key)
{
    // Returns true for each key it handles, leaving only the others to the caller. The arrows move
    // a day or a week, Page Up and Page Down a month, Home and End to the month's ends; nothing is
    // chosen until Enter.
    switch (key) {
    case platform::kVkLeft:
        MoveCursor(Date::AddDays(m_Cursor, -1));
        return true;
    case platform::kVkRight:
        MoveCursor(Date::AddDays(m_Cursor, 1));
        return true;
    case platform::kVkUp:
        MoveCursor(Date::AddDays(m_Cursor, -7));
        return true;
    case platform::kVkDown:
        MoveCursor(Date::AddDays(m_Cursor, 7));
        return true;
    case platform::kVkPrior:
        MoveCursor(Date::AddMonths(m_Cursor, -1));
        return true;
    case platform::kVkNext:
        MoveCursor(Date::AddMonths(m_Cursor, 1));
        return true;
    case platform::kVkHome:
        MoveCursor({m_Cursor.year, m_Cursor.month, 1});
        return true;
    case platform::kVkEnd:
        MoveCursor(
            {m_Cursor.year, m_Cursor.month, Date::DaysInMonth(m_Cursor.year, m_Cursor.month)});
        return true;
    case platform::kVkReturn:
        // Enter chooses the cursor date, which notifies only when it differs from the field's
        // date.
        m_Owner.Choose(m_Cursor);
        RequestClose();
        return true;
    case platform::kVkEscape:
        RequestClose(); // the date stays as it was
        return true;
    default:
        return false;
    }
}

void DateTimeWnd::OnClosing()
{
    // Cleared only if the field still points at this picker.
    if (m_Owner.m_Picker == this)
        m_Owner.m_Picker = nullptr;
    m_Owner.Invalidate();
    m_Owner.NotifyAccessible(AccessibleChange::States);
}

} // namespace uikit
