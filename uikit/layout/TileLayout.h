#pragma once

#include "uikit/layout/Container.h"

namespace uikit {

// Children in rows of tiles: "columns" per row (or as many tiles of "itemsize" as fit), rows
// "childvpadding" apart, columns "childpadding" apart.
class TileLayout : public Container {
public:
    static constexpr ElementName kElementNames[] = {{L"TileLayout"}};
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;

    Size GetItemSize() const { return m_ItemSize; }
    int GetColumns() const { return m_Columns; }
    int GetChildVPadding() const { return m_ChildVPadding; }

protected:
    void Arrange() override;

private:
    Size m_ItemSize;
    int m_Columns = 0;
    int m_ChildVPadding = 0;
};

} // namespace uikit
