#pragma once

#include "uikit/layout/Container.h"

namespace uikit {

// Children in rows of tiles: "columns" per row (or as many tiles of "itemsize" as fit), rows
// "childvpadding" apart, columns "childpadding" apart.
class TileLayout : public Container {
public:
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    void SetPos(const Rect& rect, bool invalidate = true) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;

    Size GetItemSize() const { return m_ItemSize; }
    int GetColumns() const { return m_Columns; }
    int GetChildVPadding() const { return m_ChildVPadding; }

private:
    void Arrange();

    Size m_ItemSize;
    int m_Columns = 0;
    int m_ChildVPadding = 0;
};

} // namespace uikit
