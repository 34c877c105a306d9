/*
 * Stores typed message properties in a key-ordered map, writes them as JSON, and holds the shared
 * checks for names, ids and strings. Each Set call replaces any earlier entry under its key, but
 * only SetString validates first. Every check reports through ReportError before returning false.
 */
#include "analytics/PropertySet.h"

#include <cstdio>

namespace usage_analytics {

namespace {

// These limits count bytes, not characters, so a string of 3000 three-byte characters (9000 bytes)
// is refused.
constexpr std::size_t kMaxName = 100;
constexpr std::size_t kMaxId = 255;
constexpr std::size_t kMaxString = 8192;

// A name must start with an ASCII letter, '$' or '_', and digits may follow it, so "$time" and
// "_a1" pass while "1a" and "a-b" fail.
bool IsNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '_';
}

bool IsNameByte(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// Reading past the end counts as a mismatch, so a lead byte cut off at the end of the text gives a
// length of 0.
bool InRange(const std::string& text, std::size_t at, unsigned char low, unsigned char high)
{
    if (at >= text.size())
        return false;
    const auto c = static_cast<unsigned char>(text[at]);
    return c >= low && c <= high;
}

// Length of the well-formed unit at `at` (control characters other than tab, line feed and
// carriage return excluded), 0 when there is none.
std::size_t UnitLength(const std::string& text, std::size_t at)
{
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E))
        return 1;
    // C0 and C1 are never accepted because they could only start overlong ASCII forms; "é" is C3
    // A9 and gives a length of 2.
    if (c >= 0xC2 && c <= 0xDF)
        return InRange(text, at + 1, 0x80, 0xBF) ? 2 : 0;
    // After E0 the second byte must be A0..BF, which refuses overlong three-byte forms; after ED
    // it must be 80..9F, which refuses UTF-16 surrogate code points.
    if (c == 0xE0)
        return InRange(text, at + 1, 0xA0, 0xBF) && InRange(text, at + 2, 0x80, 0xBF) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return InRange(text, at + 1, 0x80, 0xBF) && InRange(text, at + 2, 0x80, 0xBF) ? 3 : 0;
    if (c == 0xED)
        return InRange(text, at + 1, 0x80, 0x9F) && InRange(text, at + 2, 0x80, 0xBF) ? 3 : 0;
    // After F0 the second byte must be at least 90, which refuses overlong forms; after F4 it must
    // be at most 8F, so nothing above U+10FFFF passes. F5 and higher fall through to 0.
    if (c == 0xF0)
        return InRange(text, at + 1, 0x90, 0xBF) && InRange(text, at + 2, 0x80, 0xBF) &&
                       InRange(text, at + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return InRange(text, at + 1, 0x80, 0xBF) && InRange(text, at + 2, 0x80, 0xBF) &&
                       InRange(text, at + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    if (c == 0xF4)
        return InRange(text, at + 1, 0x80, 0x8F) && InRange(text, at + 2, 0x80, 0xBF) &&
                       InRange(text, at + 3, 0x80, 0xBF)
                   ? 4
                   : 0;
    return 0;
}

// The scan stops at the first byte that starts no valid unit, and an empty string counts as
// well-formed. For "a\x80", 'a' takes one byte and the lone 80 gives 0.
bool IsWellFormed(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = UnitLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

PropertyValue StringValue(const std::string& text)
{
    PropertyValue value;
    value.kind = PropertyValue::Kind::String;
    value.text = text;
    return value;
}

} // namespace

void ReportError(const std::string& line)
{
    // Written whole, NUL bytes of a refused value included.
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// The length test comes first, so an empty name never reaches front(), and a 101-byte name gets
// the length message.
bool CheckName(const std::string& name, const std::string& label)
{
    if (name.empty() || name.size() > kMaxName) {
        ReportError("The " + label + " is empty or too long, max length is 100");
        return false;
    }
    bool valid = IsNameStart(static_cast<unsigned char>(name.front()));
    for (std::size_t i = 1; valid && i < name.size(); ++i)
        valid = IsNameByte(static_cast<unsigned char>(name[i]));
    if (!valid)
        ReportError("The " + label + " need to be a valid variable name.");
    return valid;
}

// Ids are checked only for length, so any bytes are accepted, spaces and control characters
// included.
bool CheckId(const std::string& id, const std::string& label)
{
    if (id.empty()) {
        ReportError("The " + label + " is empty.");
        return false;
    }
    if (id.size() > kMaxId) {
        ReportError("The " + label + " is too long, max length is 255.");
        return false;
    }
    return true;
}

// Length is tested before encoding, so an over-long value gets the length message even if it is
// also malformed.
bool CheckString(const std::string& key, const std::string& value)
{
    if (value.size() > kMaxString) {
        ReportError("String property '" + key + "' is too long, value: " + value);
        return false;
    }
    if (!IsWellFormed(value)) {
        ReportError("String property '" + key + "' is not valid UTF-8 string, value: " + value);
        return false;
    }
    return true;
}

// On refusal the map is left alone, so an earlier value under the key is kept.
bool PropertySet::SetString(const std::string& key, const std::string& value)
{
    if (!CheckString(key, value))
        return false;
    m_Values[key] = StringValue(value);
    return true;
}

bool PropertySet::SetString(const std::string& key, const char* value)
{
    return SetString(key, std::string(value ? value : ""));
}

void PropertySet::SetNumber(const std::string& key, double value)
{
    PropertyValue entry;
    entry.kind = PropertyValue::Kind::Number;
    entry.number = value;
    m_Values[key] = entry;
}

// Sent through SetInteger so the value is written as an exact integer, not through the %.6g double
// form.
void PropertySet::SetNumber(const std::string& key, std::int32_t value)
{
    SetInteger(key, value);
}

void PropertySet::SetInteger(const std::string& key, std::int64_t value)
{
    PropertyValue entry;
    entry.kind = PropertyValue::Kind::Integer;
    entry.integer = value;
    m_Values[key] = entry;
}

void PropertySet::SetBool(const std::string& key, bool value)
{
    PropertyValue entry;
    entry.kind = PropertyValue::Kind::Bool;
    entry.boolean = value;
    m_Values[key] = entry;
}

void PropertySet::SetList(const std::string& key, const std::vector<std::string>& values)
{
    PropertyValue entry;
    entry.kind = PropertyValue::Kind::List;
    entry.list = values;
    m_Values[key] = entry;
}

void PropertySet::SetObject(const std::string& key, const PropertySet& value)
{
    PropertyValue entry;
    entry.kind = PropertyValue::Kind::Object;
    // The nested set is copied now, so later changes to the caller's set do not reach this entry.
    entry.object = std::make_shared<const PropertySet>(value);
    m_Values[key] = entry;
}

void PropertySet::SetDateTime(const std::string& key, const std::string& text)
{
    m_Values[key] = StringValue(text);
}

// Only the raw seconds and milliseconds are kept here; they become local-time text when written as
// JSON.
void PropertySet::SetDateTime(const std::string& key, std::int64_t secondsSinceEpoch,
                              std::int32_t milliseconds)
{
    PropertyValue entry;
    entry.kind = PropertyValue::Kind::DateTime;
    entry.integer = secondsSinceEpoch;
    entry.milliseconds = milliseconds;
    m_Values[key] = entry;
}

// Same-key entries from other replace ours, and our other keys stay: merging {a:1,b:2} into
// {b:9,c:3} gives {a:1,b:2,c:3}.
void PropertySet::Merge(const PropertySet& other)
{
    for (const auto& [key, value] : other.m_Values)
        m_Values[key] = value;
}

const PropertyValue* PropertySet::Find(const std::string& key) const
{
    const auto found = m_Values.find(key);
    return found == m_Values.end() ? nullptr : &found->second;
}

std::string PropertySet::ToJson() const
{
    std::string out;
    AppendJson(out);
    return out;
}

// A comma goes before every entry except the first, so an empty set writes {}.
void PropertySet::AppendJson(std::string& out) const
{
    out.push_back('{');
    bool first = true;
    for (const auto& [key, value] : m_Values) {
        if (!first)
            out.push_back(',');
        first = false;
        out.push_back('"');
        out += key; // keys are written as stored, without escapes
        out += "\":";
        value.AppendJson(out);
    }
    out.push_back('}');
}

} // namespace usage_analytics
