/*
 * Tests ZqContextProperties, which holds named values registered for numbered event slots and
 * validates short AB values. Failures are thrown as TrackerError objects, which ErrorOf captures
 * so their message, function, file and source position can be compared. The tests cover the
 * character rules for AB values, and show that a failed registration keeps the slots handled
 * before the failing one. They also show how AddContextProperties copies one slot's values into an
 * event's PropertySet, replacing keys the event already had.
 */
#include "analytics/ZqContextProperties.h"

#include "analytics/PropertySet.h"
#include "analytics/TrackerError.h"
#include "platform/Clock.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

using usage_analytics::PropertySet;
using usage_analytics::TrackerError;
using usage_analytics::ZqContextProperties;

// The error a call raises, or nothing.
template <typename Call>
std::optional<TrackerError> ErrorOf(Call call)
{
    // Only TrackerError is caught; any other exception escapes and fails the test through gtest.
    try {
        call();
    } catch (const TrackerError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(ZqContextPropertiesTest, AbValuesAreUpToThreeUpperCaseLettersOrDigits)
{
    // An empty value returns false without throwing, unlike the malformed values checked below.
    EXPECT_FALSE(ZqContextProperties::isValidABValue(""));
    for (const char* value : {"A", "B7", "X1Z", "IN"})
        EXPECT_TRUE(ZqContextProperties::isValidABValue(value)) << value;
    struct Case {
        const char* value;
        const char* message;
        int line;
    };
    // The rules apply in order, so "ABCD" is refused for its length before its characters are
    // examined, and "ab" fails on its first character alone.
    const Case refused[] = {
        {"ABCD", "value's char count is great than 3.", 89},
        {"1A", "First char is not in A to Z", 94},
        {"ab", "First char is not in A to Z", 94},
        {"A-", "second char is not in A to Z and 0 to 9", 101},
        {"Ab", "second char is not in A to Z and 0 to 9", 101},
        {"AB!", "third char is not in A to Z and 0 to 9", 109},
    };
    for (const auto& c : refused) {
        const auto error = ErrorOf([&] { ZqContextProperties::isValidABValue(c.value); });
        ASSERT_TRUE(error) << c.value;
        EXPECT_EQ(error->Message(), c.message);
        EXPECT_EQ(error->Line(), c.line);
        EXPECT_EQ(error->Function(), "isValidABValue");
        EXPECT_EQ(error->File(), "ZqContextProperties");
    }
}

TEST(ZqContextPropertiesTest, RegistrationErrorsKeepWhatWasAlreadyDone)
{
    ZqContextProperties context;
    context.setProperty("zqc_ab", std::string("IN"), {7});
    auto error = ErrorOf([&] { context.setProperty("zqc_ab", std::string("B"), {7}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "Property[zqc_ab] already exist!");
    EXPECT_EQ(error->Line(), 57);

    // Slots 3, 15 and 4 are handled in list order. Slot 3 is filled, 15 lies past the last slot
    // and throws, and 4 is never reached.
    error = ErrorOf([&] { context.setProperty("other", std::string("x"), {3, 15, 4}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "ZqEvent[15] overflow!");
    EXPECT_EQ(error->Line(), 65);
    EXPECT_EQ(context.getEventProperties(3).size(), 1u) << "slot 3 was handled before the error";
    EXPECT_TRUE(context.getEventProperties(4).empty());

    error = ErrorOf([&] { context.getEventProperties(15); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Function(), "getEventProperties");
    EXPECT_EQ(error->Line(), 154);
}

TEST(ZqContextPropertiesTest, SlotPropertiesAreCopiedIntoEventsByKind)
{
    ZqContextProperties context;
    PropertySet event;
    event.SetString("zqc_ab", "old");
    // With nothing registered for slot 7, the call returns false and leaves the event as it was.
    EXPECT_FALSE(AddContextProperties(event, 7, context));
    EXPECT_EQ(event.ToJson(), "{\"zqc_ab\":\"old\"}");

    context.setProperty("zqc_ab", std::string("IN"), {7, 2});
    context.setProperty("flag", true, {7});
    context.setProperty("ratio", 0.5, {7});
    context.setProperty("tags", std::vector<std::string>{"a", "b"}, {7});
    context.setDateTimeProperty("when", 1700000123, {7});
    // A value that is not valid UTF-8 is reported on stderr and left out, while the other values
    // are still copied.
    context.setProperty("bad", std::string("\x01"), {7});
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(AddContextProperties(event, 7, context));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "String property 'bad' is not valid UTF-8 string, value: \x01\n");
    // The expected text is built from the local time of the same value, so the check does not
    // depend on the machine's time zone.
    const platform::LocalTime local = platform::LocalTimeOf(1700000123);
    char when[64];
    std::snprintf(when, sizeof when, "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d.123", local.year,
                  local.month, local.day, local.hour, local.minute, local.second);
    // The keys come out sorted, and the event's own zqc_ab has been replaced by the registered
    // value.
    EXPECT_EQ(event.ToJson(),
              std::string("{\"flag\":true,\"ratio\":0.5,\"tags\":[\"a\",\"b\"],\"when\":\"") +
                  when + "\",\"zqc_ab\":\"IN\"}");
    // Registering one key for slots 7 and 2 stores a single value that both slots share.
    EXPECT_EQ(context.getEventProperties(2).front().value,
              context.getEventProperties(7).front().value)
        << "one shared value for every slot";
}

} // namespace
