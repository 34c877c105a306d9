/*
 * Keeps caller-supplied properties in a name registry and in one list per event slot, then copies
 * a slot's list into an outgoing PropertySet. Register stores each value once behind a shared
 * pointer, so a property added to several slots is a single object. The public setters only choose
 * the variant alternative and its kind tag. AddContextProperties reads a slot through
 * getEventProperties and dispatches on that tag. Every refusal is a TrackerError thrown through
 * Raise.
 */
#include "analytics/ZqContextProperties.h"

#include "analytics/DateTimeText.h"
#include "analytics/PropertySet.h"
#include "analytics/TrackerError.h"

namespace usage_analytics {

namespace {

constexpr const char* kFile = "ZqContextProperties";

[[noreturn]] void Raise(const char* function, int line, const std::string& message)
{
    throw TrackerError(kFile, function, line, message);
}

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool IsUpperOrDigit(char c)
{
    return IsUpper(c) || (c >= '0' && c <= '9');
}

} // namespace

void ZqContextProperties::Register(const std::string& name, Value value, std::int32_t kind,
                                   const std::vector<int>& eventSlots)
{
    auto shared = std::make_shared<const Value>(std::move(value));
    // The name is registered before any slot is checked. With slots {3, 20}, slot 3 keeps the
    // entry, slot 20 raises, and the name stays taken, so repeating the call raises the duplicate
    // error.
    if (!m_Registry.emplace(name, shared).second)
        Raise("setProperty", 57, "Property[" + name + "] already exist!");
    for (const int slot : eventSlots) {
        if (slot < 0 || slot >= kSlotCount)
            Raise("setProperty", 65, "ZqEvent[" + std::to_string(slot) + "] overflow!");
        m_Events[static_cast<std::size_t>(slot)].push_back({shared, kind, name});
    }
}

void ZqContextProperties::setProperty(const std::string& name, const std::string& value,
                                      const std::vector<int>& eventSlots)
{
    Register(name, value, kString, eventSlots);
}

// A string literal passed as the value picks this overload, because const char* to bool is a
// standard conversion and outranks the user-defined conversion to std::string.
void ZqContextProperties::setProperty(const std::string& name, bool value,
                                      const std::vector<int>& eventSlots)
{
    Register(name, value, kBool, eventSlots);
}

void ZqContextProperties::setProperty(const std::string& name, double value,
                                      const std::vector<int>& eventSlots)
{
    Register(name, value, kNumber, eventSlots);
}

void ZqContextProperties::setProperty(const std::string& name,
                                      const std::vector<std::string>& value,
                                      const std::vector<int>& eventSlots)
{
    Register(name, value, kList, eventSlots);
}

void ZqContextProperties::setDateTimeProperty(const std::string& name, std::int64_t value,
                                              const std::vector<int>& eventSlots)
{
    Register(name, value, kDateTime, eventSlots);
}

const std::vector<ZqContextProperties::Entry>&
ZqContextProperties::getEventProperties(int slot) const
{
    if (slot < 0 || slot >= kSlotCount)
        Raise("getEventProperties", 154, "ZqEvent[" + std::to_string(slot) + "] overflow!");
    // The reference points into this object, and a later Register for the same slot may reallocate
    // the vector and invalidate it.
    return m_Events[static_cast<std::size_t>(slot)];
}

bool ZqContextProperties::isValidABValue(const std::string& value)
{
    if (value.empty())
        return false;
    // The length counts bytes, not characters. "B2" passes, "b" raises on the first character, and
    // "ABCD" raises on length before any character is checked.
    if (value.size() > 3)
        Raise("isValidABValue", 89, "value's char count is great than 3.");
    if (!IsUpper(value[0]))
        Raise("isValidABValue", 94, "First char is not in A to Z");
    if (value.size() > 1 && !IsUpperOrDigit(value[1]))
        Raise("isValidABValue", 101, "second char is not in A to Z and 0 to 9");
    if (value.size() > 2 && !IsUpperOrDigit(value[2]))
        Raise("isValidABValue", 109, "third char is not in A to Z and 0 to 9");
    return true;
}

bool AddContextProperties(PropertySet& properties, int slot, const ZqContextProperties& context)
{
    const auto& entries = context.getEventProperties(slot);
    // An empty slot leaves the PropertySet untouched; an out-of-range slot has already raised
    // inside getEventProperties.
    if (entries.empty())
        return false;
    for (const auto& entry : entries) {
        const ZqContextProperties::Value& value = *entry.value;
        // Each std::get matches its tag because every public setter pairs the kind with the
        // alternative it stores; for example, setDateTimeProperty stores std::int64_t under
        // kDateTime.
        switch (entry.kind) {
        case ZqContextProperties::kBool:
            properties.SetBool(entry.name, std::get<bool>(value));
            break;
        case ZqContextProperties::kDateTime: {
            // The value taken as seconds, its last three digits as the fraction.
            const std::int64_t moment = std::get<std::int64_t>(value);
            properties.SetDateTime(entry.name, DateTimeText(moment, moment % 1000));
            break;
        }
        case ZqContextProperties::kNumber:
            properties.SetNumber(entry.name, std::get<double>(value));
            break;
        case ZqContextProperties::kString:
            properties.SetString(entry.name, std::get<std::string>(value));
            break;
        case ZqContextProperties::kList:
            properties.SetList(entry.name, std::get<std::vector<std::string>>(value));
            break;
        default:
            break; // an unknown kind is skipped
        }
    }
    return true;
}

} // namespace usage_analytics
