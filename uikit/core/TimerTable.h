#pragma once

#include <cstdint>
#include <vector>

namespace uikit {

class Control;

// The control timers of one window. Each record maps a control's own timer id to a native id
// the window hands out: (counter + 1) mod 255 from 0x1000, so native ids stay below 255 and
// never meet the layered window's 0x2000. UI thread only.
class TimerTable {
public:
    struct Record {
        Control* control;
        std::uintptr_t controlId;
        std::uintptr_t nativeId;
        bool killed;
    };
    enum class Outcome { Started, Rearmed, AlreadyRunning };

    // Finds or makes the record; the caller starts the native timer for Started and Rearmed.
    Outcome Set(Control* control, std::uintptr_t id, std::uintptr_t& nativeId);
    // Marks the record killed; false when there is none. `nativeId` receives its native id.
    bool Kill(Control* control, std::uintptr_t id, std::uintptr_t& nativeId);
    // Removes every record of the control and returns the native ids of its live ones.
    std::vector<std::uintptr_t> RemoveAll(Control* control);
    // The first live record with that native id.
    const Record* FindLive(std::uintptr_t nativeId) const;
    void Clear() { m_Records.clear(); }
    std::size_t Count() const { return m_Records.size(); }

private:
    std::vector<Record> m_Records;
    std::uintptr_t m_Counter = 0x1000;
};

} // namespace uikit
