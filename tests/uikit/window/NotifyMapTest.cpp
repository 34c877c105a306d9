// The notification table of the installer's windows: layers of derived window classes over their
// bases, entries by control name over entries for any sender, and virtual-window layers first.
#include "uikit/window/NotifyMap.h"

#include "uikit/core/Control.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using uikit::Notification;

// Three layers are built: the base with two any-sender entries, a derived layer with an entry for
// ok and one for any sender, and a top layer with one for cancel.
TEST(NotifyMapTest, TheMostDerivedMatchAnswersAndANamedEntryWinsInItsLayer)
{
    std::wstring answered;
    uikit::NotifyMap map;
    // Makes a handler that records which entry answered; who points at a string literal, so it
    // outlives the map.
    auto note = [&answered](const wchar_t* who) {
        return [&answered, who](Notification&) {
            answered = who;
        };
    };
    map.Add(L"click", L"", note(L"base, any"));
    map.Add(L"select", L"", note(L"base select"));
    // Entries added after PushLayer outrank every entry added before it.
    map.PushLayer();
    map.Add(L"click", L"ok", note(L"derived ok"));
    map.Add(L"click", L"", note(L"derived any"));
    map.PushLayer();
    map.Add(L"click", L"cancel", note(L"most derived cancel"));

    uikit::Control ok;
    ok.SetName(L"ok");
    uikit::Control cancel;
    cancel.SetName(L"cancel");
    uikit::Control other;
    other.SetName(L"other");
    struct Case {
        const wchar_t* type;
        uikit::Control* sender;
        const wchar_t* answer; // nullptr: nobody
    };
    // Tracing click: cancel matches the top layer; ok finds nothing on top, then in the derived
    // layer the ok entry beats the any entry added after it; other and a null sender take the
    // derived any entry, never the base one. select exists only in the base, and timer matches
    // nothing.
    const Case cases[] = {
        {L"click", &cancel, L"most derived cancel"},
        {L"click", &ok, L"derived ok"},
        {L"click", &other, L"derived any"},
        {L"click", nullptr, L"derived any"},
        {L"select", &ok, L"base select"},
        {L"timer", &ok, nullptr},
    };
    for (const auto& c : cases) {
        answered.clear();
        Notification notification;
        notification.type = c.type;
        notification.sender = c.sender;
        // Dispatch returns whether any handler ran, so an unmatched type gives false and leaves
        // answered empty.
        EXPECT_EQ(map.Dispatch(notification), c.answer != nullptr) << c.type;
        EXPECT_EQ(answered, c.answer != nullptr ? c.answer : L"") << c.type;
    }
}

TEST(NotifyMapTest, AVirtualWindowsEntriesComeFirstForItsNotificationsOnly)
{
    std::wstring answered;
    uikit::NotifyMap map;
    // A plain window entry backs every case, so each dispatch below finds some handler.
    map.Add(L"click", L"ok", [&](Notification&) { answered = L"window"; });
    // Settings and settings name the same virtual window: both entries end up in one table.
    map.AddVirtual(L"Settings", L"click", L"ok", [&](Notification&) { answered = L"settings"; });
    map.AddVirtual(L"settings", L"click", L"", [&](Notification&) { answered = L"settings any"; });
    uikit::Control ok;
    ok.SetName(L"ok");
    uikit::Control other;
    other.SetName(L"other");
    struct Case {
        const wchar_t* virtualWnd;
        uikit::Control* sender;
        const wchar_t* answer;
    };
    // A named virtual entry beats the virtual any entry, and a virtual any entry still beats the
    // window's named entry for ok; an empty or unknown virtual name falls through to the window's
    // entries.
    const Case cases[] = {
        {L"SETTINGS", &ok, L"settings"}, // the name of the virtual window in any case
        {L"settings", &other, L"settings any"},
        {L"", &ok, L"window"},
        {L"elsewhere", &ok, L"window"}, // a virtual window without entries: the window's
    };
    for (const auto& c : cases) {
        answered.clear();
        Notification notification;
        notification.type = L"click";
        notification.virtualWnd = c.virtualWnd;
        notification.sender = c.sender;
        EXPECT_TRUE(map.Dispatch(notification)) << c.virtualWnd;
        EXPECT_EQ(answered, c.answer) << c.virtualWnd;
    }
}

} // namespace
