#pragma once

#include "platform/DrawContext.h"
#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/Accessible.h"
#include "uikit/core/UiEvent.h"
#include "uikit/render/DrawInfo.h"
#include "uikit/render/RenderResources.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace uikit {

class PaintManager;

using Rect = platform::Rect;
using Point = platform::Point;
struct Size {
    int cx = 0;
    int cy = 0;
    bool operator==(const Size&) const = default;
};

// FindControl flags.
enum FindFlags : unsigned {
    kFindAll = 0x0,
    kFindVisible = 0x1,
    kFindEnabled = 0x2,
    kFindHitTest = 0x4,
    kFindUpdateTest = 0x8,
    kFindTopFirst = 0x10,
    kFindMeFirst = 0x80000000,
};

// Behaviour flags a control reports.
enum ControlFlags : unsigned { kFlagTabStop = 0x1, kFlagSetCursor = 0x2 };

// A markup element name that builds a control class, declared by the class itself
// (`kElementNames`): compared without case, unless `exact`. A class without names of its own
// would inherit its base's; the window builder refuses that.
struct ElementName {
    std::wstring_view name;
    bool exact = false;
};

// The base of every control: a rectangle in the window's client coordinates, attributes, the
// five painting steps and the event dispatch. A control belongs to its parent container (or to
// whoever holds the root); the manager only points at it. A control that has been given a
// manager MUST NOT outlive it: it tells the manager when it goes. UI thread only.
class Control {
public:
    static constexpr ElementName kElementNames[] = {{L"Control"}};
    Control();
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // How many controls this thread has made so far, the parts that controls make for
    // themselves included: what a window builder measures its budget in.
    static std::uint64_t GetCreatedCount();

    virtual std::wstring_view GetClass() const;
    // This object as the named interface (its class or a base class name), else null.
    virtual void* GetInterface(std::wstring_view name);
    virtual unsigned GetBehaviourFlags() const { return 0; }
    // Whether Tab, while this control has the focus, is typed into it rather than moving the
    // focus on.
    virtual bool IsWantTab() const { return false; }
    virtual bool Activate();

    const std::wstring& GetName() const { return m_Name; }
    virtual void SetName(std::wstring_view name) { m_Name = name; }
    PaintManager* GetManager() const { return m_Manager; }
    virtual void SetManager(PaintManager* manager, Control* parent, bool init);
    Control* GetParent() const { return m_Parent; }
    Control* GetCover() const { return m_Cover.get(); }
    void SetCover(std::unique_ptr<Control> cover);

    const std::wstring& GetText() const { return m_Text; }
    virtual void SetText(std::wstring_view text);

    // Position in window client coordinates after layout.
    const Rect& GetPos() const { return m_Item; }
    // Relative to the parent's top-left corner.
    Rect GetRelativePos() const;
    virtual void SetPos(const Rect& rect, bool invalidate = true);
    virtual void Move(Size offset, bool invalidate = true);
    int GetWidth() const { return m_Item.Width(); }
    int GetHeight() const { return m_Item.Height(); }
    const Rect& GetPadding() const { return m_Padding; }
    void SetPadding(const Rect& padding);
    Point GetFixedXY() const { return m_FixedXY; }
    void SetFixedXY(Point xy);
    int GetFixedWidth() const { return m_FixedWidth; }
    virtual void SetFixedWidth(int width);
    int GetFixedHeight() const { return m_FixedHeight; }
    virtual void SetFixedHeight(int height);
    int GetMinWidth() const { return m_MinWidth; }
    void SetMinWidth(int width);
    int GetMaxWidth() const { return m_MaxWidth; }
    void SetMaxWidth(int width);
    int GetMinHeight() const { return m_MinHeight; }
    void SetMinHeight(int height);
    int GetMaxHeight() const { return m_MaxHeight; }
    void SetMaxHeight(int height);
    struct FloatPercent {
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
    };
    const FloatPercent& GetFloatPercent() const { return m_FloatPercent; }

    const std::wstring& GetToolTip() const { return m_ToolTip; }
    void SetToolTip(std::wstring_view text) { m_ToolTip = text; }
    int GetToolTipWidth() const { return m_ToolTipWidth; }
    void SetToolTipWidth(int width) { m_ToolTipWidth = width; }
    wchar_t GetShortcut() const { return m_Shortcut; }
    void SetShortcut(wchar_t shortcut) { m_Shortcut = shortcut; }
    bool IsMenuEnabled() const { return m_MenuUsed; }
    void SetMenuEnabled(bool on) { m_MenuUsed = on; }
    const std::wstring& GetUserData() const { return m_UserData; }
    void SetUserData(std::wstring_view data) { m_UserData = data; }
    std::intptr_t GetTag() const { return m_Tag; }
    void SetTag(std::intptr_t tag) { m_Tag = tag; }
    const std::wstring& GetVirtualWnd() const;
    void SetVirtualWnd(std::wstring_view name);

    // Visible when it and its parents are.
    bool IsVisible() const { return m_Visible && m_InternVisible; }
    virtual void SetVisible(bool visible = true);
    // The parent's visibility, passed down.
    virtual void SetInternVisible(bool visible = true);
    bool IsEnabled() const { return m_Enabled; }
    virtual void SetEnabled(bool enabled = true);
    bool IsMouseEnabled() const { return m_MouseEnabled; }
    void SetMouseEnabled(bool enabled) { m_MouseEnabled = enabled; }
    bool IsKeyboardEnabled() const { return m_KeyboardEnabled; }
    void SetKeyboardEnabled(bool enabled) { m_KeyboardEnabled = enabled; }
    bool IsFocused() const { return m_Focused; }
    void SetFocus();
    bool IsFloat() const { return m_Float; }
    void SetFloat(bool floating);
    // "true"/"false", or four comma-separated percentages of the parent's size (floating).
    void SetFloatAttribute(std::wstring_view value);

    // Visits this control (and, for containers, the tree below it) as the flags say; the first
    // non-null visitor result ends the search.
    using Visitor = std::function<Control*(Control*)>;
    virtual Control* FindControl(const Visitor& visitor, const Point* hit, unsigned flags);

    void Init();
    virtual void DoInit() {}
    void Event(UiEvent& event);
    virtual void DoEvent(UiEvent& event);

    virtual void SetAttribute(std::wstring_view name, std::wstring_view value);
    // name="value" pairs, one blank between them; stops at the first pair that breaks the form.
    void ApplyAttributeList(std::wstring_view list);
    virtual Size EstimateSize(Size available);

    void Paint(platform::DrawContext& dc, const Rect& paint);
    virtual void DoPaint(platform::DrawContext& dc, const Rect& paint);
    virtual void PaintBkColor(platform::DrawContext& dc);
    virtual void PaintBkImage(platform::DrawContext& dc);
    virtual void PaintStateImages(platform::DrawContext& dc);
    virtual void PaintText(platform::DrawContext& dc);
    virtual void PaintBorder(platform::DrawContext& dc);

    void Invalidate();
    bool IsUpdateNeeded() const { return m_UpdateNeeded; }
    void NeedUpdate();
    void NeedParentUpdate();
    void ClearUpdateNeeded() { m_UpdateNeeded = false; }
    std::uint32_t ApplyHslAdjustment(std::uint32_t color) const;
    // Draws an image description in the item rectangle; false when there is nothing to draw.
    bool DrawImage(platform::DrawContext& dc, DrawInfo& image);

    // ---- Screen readers ----
    // Role, name, states, actions, value and text as a screen reader reads them; each class
    // fills in what it shows. Here: a filler (a panel when it draws a background of its own),
    // named as AccessibleNameOf says, with its position and the states every control has.
    virtual void GetAccessibleInfo(AccessibleInfo& info) const;
    // What readers are told: GetAccessibleInfo, with the role the skin gave in its place.
    void DescribeToReaders(AccessibleInfo& info) const;
    // The controls a reader finds inside this one, in reading order: none here; containers list
    // their visible items within their view.
    virtual void GetAccessibleChildren(std::vector<Control*>& children) const;
    // The control whose GetAccessibleChildren lists this one: here the parent; parts listed
    // past the containers they sit in (a list's rows) name who lists them.
    virtual Control* GetAccessibleParent() const { return m_Parent; }
    // Runs action `index` of those GetAccessibleInfo lists; false when there is no such action.
    // Here: the first action activates the control.
    virtual bool DoAccessibleAction(int index);
    virtual bool SetAccessibleValue(double value);
    virtual bool SetAccessibleSelection(int start, int end);
    // What the skin names the control by for readers when it shows no text ("accname"), and a
    // longer description ("accdesc").
    const std::wstring& GetAccessibleName() const { return m_AccessibleName; }
    void SetAccessibleName(std::wstring_view name);
    const std::wstring& GetAccessibleDescription() const { return m_AccessibleDescription; }
    void SetAccessibleDescription(std::wstring_view description);
    // A role the skin gives the control in place of its class's ("accrole": "link", "button",
    // "label", "image", "panel"; anything else, or nothing, keeps the class's): an option drawn
    // as a link is read as the link it is.
    void SetAccessibleRoleOverride(std::wstring_view role);
    // Tells the window's reader, if one listens, that what it reads of this control changed.
    void NotifyAccessible(AccessibleChange change) const;

    const std::wstring* GetCustomAttribute(std::wstring_view name) const;
    void AddCustomAttribute(std::wstring_view name, std::wstring_view value);
    bool RemoveCustomAttribute(std::wstring_view name);

    std::uint32_t GetBkColor() const { return m_BkColor; }
    void SetBkColor(std::uint32_t color);
    void SetBkColor2(std::uint32_t color);
    void SetBkColor3(std::uint32_t color);
    std::uint32_t GetBorderColor() const { return m_BorderColor; }
    void SetBorderColor(std::uint32_t color);
    void SetFocusBorderColor(std::uint32_t color);
    const Rect& GetBorderSize() const { return m_BorderSize; }
    void SetBorderSize(const Rect& widths);
    void SetBorderStyle(int style) { m_BorderStyle = style; }
    void SetBorderRound(Size round) { m_BorderRound = round; }
    void SetColorHsl(bool on) { m_ColorHsl = on; }
    const std::wstring& GetBkImage() const { return m_BkImage.GetDescription(); }
    void SetBkImage(std::wstring_view description);

    // Hooks: an event hook returning false swallows the event; notification hooks see each
    // notification this control sends before the window's listeners.
    std::vector<std::function<bool(UiEvent&)>> OnEvent;
    std::vector<std::function<void(Control&)>> OnInit;
    std::vector<std::function<void(Notification&)>> OnNotify;

protected:
    // A control whose mouse is disabled hands mouse events to its parent: true when this one
    // was such an event (and went there).
    bool ForwardDisabledMouse(UiEvent& event);
    // The window's resources for drawing; null before the control joined a window.
    RenderResources* Resources() const;
    bool HasBorder() const;
    // The size a floating control without a size of its own takes from its picture: here the
    // background image's; (0, 0) when there is none that loads.
    virtual Size FloatImageSize();
    // Gives a floating control with neither fixed width nor fixed height that size, whether
    // "float" or the picture came first (and once more when the control joins its window).
    void FitFloatToImage();

    PaintManager* m_Manager = nullptr;
    Control* m_Parent = nullptr;
    std::unique_ptr<Control> m_Cover;
    std::wstring m_Name;
    std::wstring m_Text;
    std::wstring m_ToolTip;
    std::wstring m_AccessibleName;
    std::wstring m_AccessibleDescription;
    std::optional<AccessibleRole> m_AccessibleRole;
    int m_ToolTipWidth = 300;
    wchar_t m_Shortcut = 0;
    std::wstring m_UserData;
    std::intptr_t m_Tag = 0;
    std::wstring m_VirtualWnd;
    Rect m_Item;
    Rect m_Paint;
    Rect m_Padding;
    Point m_FixedXY;
    int m_FixedWidth = 0;
    int m_FixedHeight = 0;
    int m_MinWidth = 0;
    int m_MinHeight = 0;
    int m_MaxWidth = 9999;
    int m_MaxHeight = 9999;
    FloatPercent m_FloatPercent;
    bool m_UpdateNeeded = true;
    bool m_MenuUsed = false;
    bool m_Visible = true;
    bool m_InternVisible = true;
    bool m_Enabled = true;
    bool m_MouseEnabled = true;
    bool m_KeyboardEnabled = true;
    bool m_Focused = false;
    bool m_Float = false;
    bool m_ColorHsl = false;
    std::uint32_t m_BkColor = 0;
    std::uint32_t m_BkColor2 = 0;
    std::uint32_t m_BkColor3 = 0;
    std::uint32_t m_BorderColor = 0;
    std::uint32_t m_FocusBorderColor = 0;
    Rect m_BorderSize; // left, top, right, bottom widths
    int m_BorderStyle = 0;
    Size m_BorderRound;
    DrawInfo m_BkImage;
    std::map<std::wstring, std::wstring, std::less<>> m_CustomAttributes;
};

// A class's own attributes: name to a small parse-and-set function. A class looks its name up
// here and hands what it does not know to its base class.
template <class T>
using AttributeTable = std::unordered_map<std::wstring_view, void (*)(T&, std::wstring_view)>;

// True when the table knew the attribute (and set it).
template <class T>
bool SetFromTable(const AttributeTable<T>& table, T& control, std::wstring_view name,
                  std::wstring_view value)
{
    const auto it = table.find(name);
    if (it == table.end())
        return false;
    it->second(control, value);
    return true;
}

// Attribute value syntaxes the controls add to those of attributes/AttributeParsers.h.
// "cx,cy".
Size ParseSizeValue(std::wstring_view value);
// A colour after an optional "#" (and, where `skipBlanks`, leading blanks).
std::uint32_t ParseColorValue(std::wstring_view value, bool skipBlanks = false);

// The control as a `T` (a class of the toolkit's or of a program's), null when it is none or
// missing: the typed way to ask what GetInterface asks by name.
template <class T>
T* As(Control* control)
{
    return dynamic_cast<T*>(control);
}

} // namespace uikit
