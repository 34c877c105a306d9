/*
 * Tests PropertySet, a keyed set of typed values written as JSON with keys in byte order. It
 * covers each value kind's JSON form and date-times rendered in local time with milliseconds. It
 * covers how keys are replaced and merged, and the string check that refuses long or malformed
 * UTF-8 values with one line on stderr. It also covers the free name and id checks used for event
 * names, property keys and ids.
 */
#include "analytics/PropertySet.h"

#include "platform/Clock.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

using usage_analytics::PropertySet;

// Runs the action while gtest captures stderr and returns what it printed, which is where every
// check reports a refusal.
std::string CapturedErrors(const std::function<void()>& action)
{
    ::testing::internal::CaptureStderr();
    action();
    return ::testing::internal::GetCapturedStderr();
}

TEST(PropertySetTest, EveryKindHasItsJsonForm)
{
    PropertySet nested;
    nested.SetBool("ok", false);
    PropertySet set;
    // Numbers are written with six significant digits, so 1234567.0 becomes 1.23457e+06, while
    // 2.5, 0.0001 and -42 keep their plain form.
    set.SetNumber("n1", 2.5);
    set.SetNumber("n2", 1234567.0);
    set.SetNumber("n3", 0.0001);
    set.SetNumber("i", -42);
    // SetInteger keeps all 13 digits, which the six-digit number form would round away.
    set.SetInteger("big", 1700000000123LL);
    // Quote, backslash, tab, LF and CR are escaped, while the slash and the UTF-8 bytes pass
    // through unchanged.
    set.SetString("s", std::string("q\"b\\s/\t\n\r \xE5\xAE\x89"));
    // List items are not checked, so every escape shows there.
    set.SetList("l", {"a", "b\"c", "\b\f\x01/"});
    set.SetBool("t", true);
    set.SetObject("o", nested);
    set.SetDateTime("d", "2024-03-07 09:05:03.007");
    // Keys come out sorted whatever their insertion order, and the nested set becomes an object.
    // In the list, \b and \f are escaped but the \x01 byte is written raw.
    EXPECT_EQ(set.ToJson(), "{\"big\":1700000000123,\"d\":\"2024-03-07 "
                            "09:05:03.007\",\"i\":-42,\"l\":[\"a\",\"b\\\"c\",\"\\b\\f\x01/\"],"
                            "\"n1\":2.5,\"n2\":1.23457e+06,\"n3\":0.0001,\"o\":{\"ok\":false},"
                            "\"s\":\"q\\\"b\\\\s/\\t\\n\\r \xE5\xAE\x89\",\"t\":true}");
}

TEST(PropertySetTest, DateTimesAreWrittenInLocalTimeWithMilliseconds)
{
    PropertySet set;
    // The expectation is built from the same local conversion because the text depends on the
    // machine's time zone; only the .007 is fixed.
    set.SetDateTime("$time", 1700000000, 7);
    const platform::LocalTime local = platform::LocalTimeOf(1700000000, 7);
    char expected[64];
    std::snprintf(expected, sizeof expected, "{\"$time\":\"%04d-%02d-%02d %02d:%02d:%02d.007\"}",
                  local.year, local.month, local.day, local.hour, local.minute, local.second);
    EXPECT_EQ(set.ToJson(), expected);
}

TEST(PropertySetTest, KeysAreOrderedByteWiseAndReplacedInPlace)
{
    PropertySet set;
    // Byte order puts $ and digits first, then uppercase, underscore and lowercase, with the
    // two-byte UTF-8 key last.
    for (const char* key : {"b", "a", "B", "_", "9", "$x", "\xC3\xA9"})
        set.SetBool(key, true);
    // Setting an existing key replaces both its value and its kind, so a turns from a bool into
    // the number 1.
    set.SetNumber("a", 1);
    EXPECT_EQ(
        set.ToJson(),
        "{\"$x\":true,\"9\":true,\"B\":true,\"_\":true,\"a\":1,\"b\":true,\"\xC3\xA9\":true}");
    PropertySet other;
    other.SetNumber("b", 2);
    other.SetNumber("c", 3);
    // Merge overwrites shared keys with the other set's values and adds the keys it lacks.
    set.Merge(other);
    EXPECT_EQ(set.Find("b")->integer, 2);
    EXPECT_TRUE(set.Has("c"));
    set.Clear();
    EXPECT_EQ(set.ToJson(), "{}");
}

TEST(PropertySetTest, StringsMustBeShortWellFormedUtf8WithoutControlCharacters)
{
    struct Case {
        std::string value;
        bool accepted;
    };
    // 8192 bytes is the longest accepted string. The first multibyte case is well-formed and
    // accepted. Control bytes other than tab, LF and CR are refused, as are DEL, malformed or
    // out-of-range UTF-8 sequences, and an embedded NUL.
    const Case cases[] = {
        {"", true},
        {std::string(8192, 'x'), true},
        {std::string(8193, 'x'), false},
        {"tab\tline\ncr\r", true},
        {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         true},
        {"\x01", false},
        {"\x7F", false},
        {"\xC0\xAF", false},
        {"\xED\xA0\x80", false},
        {"abc\xE5", false},
        {"\xF4\x90\x80\x80", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        PropertySet set;
        set.SetString("key", "before");
        const std::string errors = CapturedErrors([&] { set.SetString("key", c.value); });
        // A refused value is never stored, so the key's text must differ from it.
        EXPECT_EQ(set.Find("key")->text == c.value, c.accepted) << c.value.substr(0, 20);
        if (c.accepted) {
            EXPECT_EQ(errors, "");
        } else if (c.value.size() > 8192) {
            EXPECT_EQ(errors, "String property 'key' is too long, value: " + c.value + "\n");
            EXPECT_EQ(set.Find("key")->text, "before") << "the key keeps its value";
        } else {
            EXPECT_EQ(errors,
                      "String property 'key' is not valid UTF-8 string, value: " + c.value + "\n");
        }
    }
}

TEST(PropertySetTest, NameAndIdChecksWriteTheirLines)
{
    struct Case {
        std::string name;
        std::string error;
    };
    // A name is at most 100 bytes. It starts with a letter, underscore or $, and goes on with
    // letters, digits or underscores; a non-ASCII letter fails. The label passed in is quoted in
    // the message.
    const Case names[] = {
        {std::string(100, 'a'), ""},
        {"$first", ""},
        {"_x9", ""},
        {std::string(101, 'a'), "The Event Name is empty or too long, max length is 100\n"},
        {"", "The Event Name is empty or too long, max length is 100\n"},
        {"1st_run", "The Event Name need to be a valid variable name.\n"},
        {"a-b", "The Event Name need to be a valid variable name.\n"},
        {"caf\xC3\xA9", "The Event Name need to be a valid variable name.\n"},
    };
    for (const auto& c : names) {
        bool valid = false;
        EXPECT_EQ(CapturedErrors([&] { valid = usage_analytics::CheckName(c.name, "Event Name"); }),
                  c.error);
        EXPECT_EQ(valid, c.error.empty());
    }
    // CheckId refuses an empty id and any id over 255 bytes, naming its label; exactly 255 bytes
    // passes.
    EXPECT_EQ(CapturedErrors([] { usage_analytics::CheckId("", "Distinct ID"); }),
              "The Distinct ID is empty.\n");
    EXPECT_EQ(
        CapturedErrors([] { usage_analytics::CheckId(std::string(256, 'x'), "Original ID"); }),
        "The Original ID is too long, max length is 255.\n");
    EXPECT_TRUE(usage_analytics::CheckId(std::string(255, 'x'), "Original ID"));
}

} // namespace
