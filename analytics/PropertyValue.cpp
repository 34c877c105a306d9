/*
 * Writes one PropertyValue as JSON text, picking the form by its kind and recursing through
 * PropertySet for nested objects.
 */
#include "analytics/PropertyValue.h"

#include "analytics/DateTimeText.h"
#include "analytics/PropertySet.h"
#include "platform/Clock.h"

#include <cstdio>

namespace usage_analytics {

// The escaping works on single bytes, so multi-byte UTF-8 sequences pass through unchanged.
void AppendJsonString(std::string& out, const std::string& text)
{
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out.push_back(c);
            break;
        }
    }
    out.push_back('"');
}

void PropertyValue::AppendJson(std::string& out) const
{
    char buffer[64];
    switch (kind) {
    case Kind::Number:
        // %.6g keeps six significant digits: 3.14159265 is written as 3.14159 and 1234567.0 as
        // 1.23457e+06.
        std::snprintf(buffer, sizeof buffer, "%.6g", number);
        out += buffer;
        break;
    case Kind::Integer:
        out += std::to_string(integer);
        break;
    case Kind::String:
        AppendJsonString(out, text);
        break;
    case Kind::List:
        out.push_back('[');
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0)
                out.push_back(',');
            AppendJsonString(out, list[i]);
        }
        out.push_back(']');
        break;
    case Kind::DateTime:
        out.push_back('"');
        // The stored moment becomes text only at this point, through DateTimeText, and is then
        // quoted.
        out += DateTimeText(integer, milliseconds);
        out.push_back('"');
        break;
    case Kind::Bool:
        out += boolean ? "true" : "false";
        break;
    case Kind::Object:
        // A null object is written as {}, so the output stays valid JSON.
        if (object)
            object->AppendJson(out);
        else
            out += "{}";
        break;
    }
}

} // namespace usage_analytics
