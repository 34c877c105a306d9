#pragma once

#include "ui/Sequenced.h"
#include "uikit/controls/Button.h"

namespace ui {

// A button whose background image steps through numbered frames (timer 2100).
class SequenceButton : public Sequenced<uikit::Button> {
public:
    SequenceButton();
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
};

} // namespace ui
