#pragma once

#include "uikit/compound/PopupWnd.h"
#include "uikit/controls/Label.h"

#include <array>

namespace uikit {

class Button;
class DateTimeWnd;

// A calendar date (years 1 to 9999).
struct Date {
    int year = 1;
    int month = 1;
    int day = 1;
    bool operator==(const Date&) const = default;

    static bool IsValid(const Date& date);
    static int DaysInMonth(int year, int month);
    // 0 = Sunday.
    static int DayOfWeek(const Date& date);
    // `days` days later (earlier when negative), kept within years 1 to 9999.
    static Date AddDays(const Date& date, long long days);
    // The same day `months` months later, or the month's last day when it has fewer.
    static Date AddMonths(const Date& date, int months);
    static Date Today();
};

// A date shown as "%4d-%02d-%02d" and picked in a calendar that drops from it: a pop-up of class
// "DateTimeWnd" drawn by the toolkit, with the month's days, buttons to the months before and
// after, and today. A click, Space or Alt+Down opens it; in it the arrows move a day or a week,
// Page Up/Down a month, Home/End to the month's ends, Enter takes the day and Escape leaves the
// date as it was. A date the user chose is told with "textchanged". Text that is not a valid
// date leaves the date as it is.
class DateTime : public Label {
public:
    static constexpr ElementName kElementNames[] = {{L"DateTime"}};
    DateTime();
    ~DateTime() override;
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    unsigned GetBehaviourFlags() const override;
    void SetText(std::wstring_view text) override;
    void DoEvent(UiEvent& event) override;
    // A date editor, expanded while its calendar is open; "press" opens it (or closes it) as a
    // click does.
    void GetAccessibleInfo(AccessibleInfo& info) const override;
    bool DoAccessibleAction(int index) override;

    const Date& GetDate() const { return m_Date; }
    // False (and no change) for a date that is not one.
    bool SetDate(const Date& date);
    static std::wstring Format(const Date& date);
    static bool Parse(std::wstring_view text, Date& date);

    bool OpenPicker();
    void ClosePicker();
    DateTimeWnd* GetPicker() const { return m_Picker; }

private:
    friend class DateTimeWnd;
    // The user's choice: set, and told when it changed.
    void Choose(const Date& date);

    Date m_Date;
    DateTimeWnd* m_Picker = nullptr; // frees itself when its window goes
};

// The calendar of a date picker: a month of days in six rows of seven ("day0" to "day41", from
// the Sunday on or before the first), "prev" and "next" for the months around, "title" with the
// month shown, "today" below. The day under the cursor is the one Enter takes.
class DateTimeWnd : public PopupWnd {
public:
    static constexpr int kCells = 42;

    explicit DateTimeWnd(DateTime& owner);
    std::wstring_view GetWindowClassName() const override { return L"DateTimeWnd"; }
    bool Open();
    void Notify(Notification& notification) override;

    const Date& GetCursor() const { return m_Cursor; }
    // The date a cell shows now.
    Date CellDate(int cell) const;

protected:
    void BuildContent(VerticalLayout& root) override;
    void OnClosing() override;
    bool OnOwnerKey(std::uintptr_t key) override;

private:
    ~DateTimeWnd() override;
    void MoveCursor(const Date& date);
    void Refresh();

    DateTime& m_Owner;
    Date m_Cursor;
    Label* m_Title = nullptr;
    std::array<Button*, kCells> m_Cells{};
};

} // namespace uikit
