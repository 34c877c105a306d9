#pragma once

#include "analytics/PropertyValue.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace usage_analytics {

// The properties of an analytics message: values by key, held and written in ascending
// byte-wise key order. Copied by value.
class PropertySet {
public:
    // Refused (an error line on standard error, the key left as it was) when over 8192 bytes
    // or not well-formed UTF-8 without control characters.
    bool SetString(const std::string& key, const std::string& value);
    bool SetString(const std::string& key, const char* value);
    void SetNumber(const std::string& key, double value);
    void SetNumber(const std::string& key, std::int32_t value); // stored as an Integer
    void SetInteger(const std::string& key, std::int64_t value);
    void SetBool(const std::string& key, bool value);
    void SetList(const std::string& key, const std::vector<std::string>& values);
    void SetObject(const std::string& key, const PropertySet& value);
    // Date-time text already formatted, stored as a String without the string check.
    void SetDateTime(const std::string& key, const std::string& text);
    // A moment: written as its local time "YYYY-MM-DD hh:mm:ss.mmm".
    void SetDateTime(const std::string& key, std::int64_t secondsSinceEpoch,
                     std::int32_t milliseconds);

    void Merge(const PropertySet& other);
    void Clear() { m_Values.clear(); }
    bool Has(const std::string& key) const { return m_Values.count(key) != 0; }
    const PropertyValue* Find(const std::string& key) const;
    void Remove(const std::string& key) { m_Values.erase(key); }
    const std::map<std::string, PropertyValue>& Values() const { return m_Values; }

    std::string ToJson() const;
    void AppendJson(std::string& out) const;

private:
    std::map<std::string, PropertyValue> m_Values;
};

// The checks of keys, names, ids and strings; each writes its error line on failure.
bool CheckName(const std::string& name, const std::string& label);
bool CheckId(const std::string& id, const std::string& label);
bool CheckString(const std::string& key, const std::string& value);

// Writes one error line on standard error and flushes it.
void ReportError(const std::string& line);

} // namespace usage_analytics
