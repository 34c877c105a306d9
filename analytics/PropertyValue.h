#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace usage_analytics {

class PropertySet;

// One typed value of an analytics message.
struct PropertyValue {
    enum class Kind : std::int32_t { Number, Integer, String, List, DateTime, Bool, Object };

    Kind kind = Kind::String;
    double number = 0.0;
    std::int64_t integer = 0; // Integer; DateTime: seconds since 1970-01-01 00:00:00 UTC
    bool boolean = false;
    std::int32_t milliseconds = 0; // DateTime only
    std::string text;
    std::vector<std::string> list;
    std::shared_ptr<const PropertySet> object; // shared, never changed once set

    // The value's JSON form.
    void AppendJson(std::string& out) const;
};

// Appends `text` as a JSON string: \b \t \n \f \r \" and \\ escaped, every other byte as is.
void AppendJsonString(std::string& out, const std::string& text);

} // namespace usage_analytics
