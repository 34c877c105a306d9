#pragma once

#include "uikit/core/UiEvent.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace uikit {

// Notification handlers by (type, control name), in layers: each window class adds a layer of
// its own over its base class's. The most derived layer holding a matching entry answers; in
// it, an entry naming the sender wins over the last matching one with no name. Layers
// registered under a virtual-window name are asked first for notifications that carry it.
class NotifyMap {
public:
    using Handler = std::function<void(Notification&)>;

    // Starts the layer of a derived class; entries added after it go into it.
    void PushLayer() { m_Layers.emplace_back(); }
    void Add(std::wstring type, std::wstring name, Handler handler);
    void AddVirtual(const std::wstring& virtualWnd, std::wstring type, std::wstring name,
                    Handler handler);
    // True when a handler ran.
    bool Dispatch(Notification& notification) const;

private:
    struct Entry {
        std::wstring type;
        std::wstring name; // empty: any sender
        Handler handler;
    };
    using Layer = std::vector<Entry>;
    static const Entry* Match(const Layer& layer, const Notification& notification);

    std::vector<Layer> m_Layers{1};
    std::map<std::wstring, Layer> m_Virtual; // by lower-case virtual-window name
};

} // namespace uikit
