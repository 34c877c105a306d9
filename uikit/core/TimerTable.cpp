/*
 * Keeps one window's control timers as a list of records that map a control's own timer id to a
 * native id. Killed records stay in the list, so Set can rearm them under the same native id until
 * RemoveAll drops the control.
 */
#include "uikit/core/TimerTable.h"

#include <algorithm>

namespace uikit {

TimerTable::Outcome TimerTable::Set(Control* control, std::uintptr_t id, std::uintptr_t& nativeId)
{
    for (Record& record : m_Records) {
        if (record.control == control && record.controlId == id) {
            nativeId = record.nativeId;
            // A killed record is revived with its old native id, not a new one.
            if (!record.killed)
                return Outcome::AlreadyRunning;
            record.killed = false;
            return Outcome::Rearmed;
        }
    }
    // The counter starts at 0x1000, so the first native id is 4097 % 255 = 17. Ids then cycle
    // through 0 to 254.
    m_Counter = (m_Counter + 1) % 255;
    nativeId = m_Counter;
    m_Records.push_back({control, id, nativeId, false});
    return Outcome::Started;
}

bool TimerTable::Kill(Control* control, std::uintptr_t id, std::uintptr_t& nativeId)
{
    for (Record& record : m_Records) {
        // Only live records match, so a second Kill of the same timer returns false.
        if (record.control == control && record.controlId == id && !record.killed) {
            record.killed = true;
            nativeId = record.nativeId;
            return true;
        }
    }
    return false;
}

std::vector<std::uintptr_t> TimerTable::RemoveAll(Control* control)
{
    std::vector<std::uintptr_t> live;
    for (const Record& record : m_Records) {
        if (record.control == control && !record.killed)
            live.push_back(record.nativeId);
    }
    // Live ids are gathered first because this erase drops killed and live records alike.
    std::erase_if(m_Records, [control](const Record& r) { return r.control == control; });
    return live;
}

const TimerTable::Record* TimerTable::FindLive(std::uintptr_t nativeId) const
{
    const auto it = std::find_if(m_Records.begin(), m_Records.end(), [&](const Record& r) {
        return r.nativeId == nativeId && !r.killed;
    });
    return it == m_Records.end() ? nullptr : &*it;
}

} // namespace uikit
