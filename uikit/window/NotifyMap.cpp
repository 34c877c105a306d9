/*
 * Keeps notification handlers in per-class layers, plus layers keyed by virtual-window name.
 * Dispatch asks the notification's virtual-window layer first, then the ordinary layers from the
 * newest back to the first. Match picks at most one entry per layer, and the chosen handler is
 * copied before it runs.
 */
#include "uikit/window/NotifyMap.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/Control.h"

namespace uikit {

namespace {

} // namespace

void NotifyMap::Add(std::wstring type, std::wstring name, Handler handler)
{
    // Always goes into the newest layer; m_Layers starts with one layer, so back() is valid before
    // any PushLayer.
    m_Layers.back().push_back({std::move(type), std::move(name), std::move(handler)});
}

void NotifyMap::AddVirtual(const std::wstring& virtualWnd, std::wstring type, std::wstring name,
                           Handler handler)
{
    // Keyed in lower case, so virtual-window names match without regard to a-z case.
    m_Virtual[ToLowerAscii(virtualWnd)].push_back(
        {std::move(type), std::move(name), std::move(handler)});
}

const NotifyMap::Entry* NotifyMap::Match(const Layer& layer, const Notification& notification)
{
    const std::wstring* sender =
        notification.sender != nullptr ? &notification.sender->GetName() : nullptr;
    const Entry* anySender = nullptr;
    for (const Entry& entry : layer) {
        if (entry.type != notification.type)
            continue;
        // A later unnamed entry overwrites an earlier one, so the last any-sender entry is kept,
        // while an entry naming the sender returns at once.
        if (entry.name.empty())
            anySender = &entry;
        else if (sender != nullptr && entry.name == *sender)
            return &entry;
    }
    return anySender;
}

bool NotifyMap::Dispatch(Notification& notification) const
{
    if (!notification.virtualWnd.empty()) {
        const auto it = m_Virtual.find(ToLowerAscii(notification.virtualWnd));
        if (it != m_Virtual.end()) {
            if (const Entry* entry = Match(it->second, notification)) {
                const Handler handler = entry->handler; // the window may go while it runs
                handler(notification);
                return true;
            }
        }
    }
    // A virtual layer without a match falls through to these, newest layer first.
    for (auto layer = m_Layers.rbegin(); layer != m_Layers.rend(); ++layer) {
        if (const Entry* entry = Match(*layer, notification)) {
            const Handler handler = entry->handler;
            handler(notification);
            return true;
        }
    }
    return false;
}

} // namespace uikit
