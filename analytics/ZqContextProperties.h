#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace usage_analytics {

class PropertySet;

// Named properties a caller attaches to particular kinds of event (slots 0 to 14: Activity,
// Launch, Login, Click, View, Cashier, Share, Task, File, Order, Payment, Uninstall, Update,
// Crashed, AppOpenNotification). Refusals raise TrackerError.
class ZqContextProperties {
public:
    static constexpr int kSlotCount = 15;

    enum Kind : std::int32_t { kBool = 0, kDateTime = 1, kNumber = 2, kString = 3, kList = 4 };
    using Value = std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>>;

    struct Entry {
        std::shared_ptr<const Value> value; // shared with the registry and the other slots
        std::int32_t kind;
        std::string name;
    };

    // Registers a String property and adds it to each slot in turn.
    void setProperty(const std::string& name, const std::string& value,
                     const std::vector<int>& eventSlots);
    // The other kinds, registered the same way.
    void setProperty(const std::string& name, bool value, const std::vector<int>& eventSlots);
    void setProperty(const std::string& name, double value, const std::vector<int>& eventSlots);
    void setProperty(const std::string& name, const std::vector<std::string>& value,
                     const std::vector<int>& eventSlots);
    void setDateTimeProperty(const std::string& name, std::int64_t value,
                             const std::vector<int>& eventSlots);

    const std::vector<Entry>& getEventProperties(int slot) const;

    // An A/B test group: up to three bytes, A-Z first, then A-Z or 0-9; false when empty.
    static bool isValidABValue(const std::string& value);

private:
    void Register(const std::string& name, Value value, std::int32_t kind,
                  const std::vector<int>& eventSlots);

    std::unordered_map<std::string, std::shared_ptr<const Value>> m_Registry;
    std::array<std::vector<Entry>, kSlotCount> m_Events;
};

// Copies a slot's properties into an event; false when the slot has none.
bool AddContextProperties(PropertySet& properties, int slot, const ZqContextProperties& context);

} // namespace usage_analytics
