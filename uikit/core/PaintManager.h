#pragma once

#include "platform/Window.h"
#include "uikit/core/AccessibleTree.h"
#include "uikit/core/Control.h"
#include "uikit/core/NotificationQueue.h"
#include "uikit/core/TimerTable.h"
#include "uikit/core/ToolTip.h"
#include "uikit/render/FontInfo.h"
#include "uikit/render/RenderResources.h"
#include "uikit/resources/ImageInfo.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace uikit {

// One per skinned window. It owns the window's control tree and turns the window's messages
// into events for the controls, paints the tree off-screen and presents it, delivers
// notifications to listeners, runs control timers and keeps the name table. It also holds the
// window's resource tables (images and fonts, with the "shared" tables of the toolkit context
// beside them), default attribute lists, default colours and fonts; the class-level parts
// (language strings, HSL) work on the current toolkit context.
//
// UI thread only, except SendNotify with `async`, which worker threads may call while the
// window exists.
class UiContext;

class PaintManager : public RenderResources {
public:
    PaintManager();
    ~PaintManager();
    PaintManager(const PaintManager&) = delete;
    PaintManager& operator=(const PaintManager&) = delete;

    // Everything goes to the shared tables while this is on.
    void SetForceUseSharedRes(bool on) { m_ForceUseSharedRes = on; }
    bool IsForceUseSharedRes() const { return m_ForceUseSharedRes; }

    // Images. A name starting with a digit is a numeric resource identifier when a resource
    // type is given. An entry replaces one of the same name. Null for empty names and images
    // that can't be loaded.
    std::shared_ptr<const ImageInfo> AddImage(const std::wstring& name,
                                              const std::wstring& resourceType = {},
                                              std::uint32_t mask = 0, bool useHsl = false,
                                              bool shared = false);
    // Bitmap pixels per logical pixel of the pictures this window takes: 2 at a scale factor of
    // 1.5 or more (it loads "name@2x.png" where there is one), else 1.
    int GetImageDensity() const;
    // An image the program made (a picture it decoded itself) under a name, replacing an entry
    // of that name.
    void PutImage(const std::wstring& name, std::shared_ptr<ImageInfo> image, bool shared = false);
    // The window's table, then the shared one.
    std::shared_ptr<const ImageInfo> GetImage(const std::wstring& name) const;
    // As GetImage; on a miss the image is added to the window's table (shared when forced).
    std::shared_ptr<const ImageInfo> GetImageEx(const std::wstring& name,
                                                const std::wstring& resourceType = {},
                                                std::uint32_t mask = 0,
                                                bool useHsl = false) override;
    void RemoveImage(const std::wstring& name, bool shared = false);
    void RemoveAllImages(bool shared = false);

    // Fonts by decimal id. The face keeps at most 31 characters; `size` is the character
    // height in pixels. Null when the font can't be made.
    const platform::Font* AddFont(int id, const std::wstring& face, int size, bool bold,
                                  bool underline, bool italic, bool shared = false);
    // The window's table, then the shared one, else the default font.
    const platform::Font* GetFont(int id) const override;
    // The first entry matching all five, window table first; null if none.
    const platform::Font* GetFont(const std::wstring& face, int size, bool bold, bool underline,
                                  bool italic) const override;
    // The matching entry, else the default font's.
    const FontInfo& GetFontInfo(int id) const override;
    const FontInfo& GetFontInfo(const platform::Font* font) const;
    void SetDefaultFont(const std::wstring& face, int size, bool bold, bool underline, bool italic,
                        bool shared = false);
    // The window's default font, else the process-wide one.
    const FontInfo& GetDefaultFontInfo() const;
    void RemoveAllFonts(bool shared = false);

    // Default colours (0xAARRGGBB), copied from the process-wide ones at construction.
    std::uint32_t GetDefaultFontColor() const { return m_DefaultFontColor; }
    std::uint32_t GetDefaultDisabledColor() const { return m_DefaultDisabledColor; }
    std::uint32_t GetDefaultLinkFontColor() const override { return m_DefaultLinkFontColor; }
    std::uint32_t GetDefaultLinkHoverFontColor() const override
    {
        return m_DefaultLinkHoverFontColor;
    }
    std::uint32_t GetDefaultSelectedBkColor() const override { return m_DefaultSelectedBkColor; }
    void SetDefaultFontColor(std::uint32_t color) { m_DefaultFontColor = color; }
    void SetDefaultDisabledColor(std::uint32_t color) { m_DefaultDisabledColor = color; }
    void SetDefaultLinkFontColor(std::uint32_t color) { m_DefaultLinkFontColor = color; }
    void SetDefaultLinkHoverFontColor(std::uint32_t color) { m_DefaultLinkHoverFontColor = color; }
    void SetDefaultSelectedBkColor(std::uint32_t color) { m_DefaultSelectedBkColor = color; }

    // Language strings, process-wide: "%{3}" in a shown text stands for the string of id 3.
    static void AddMultiLanguageString(int id, const std::wstring& text);
    static const std::wstring* GetMultiLanguageString(int id);
    static void RemoveAllMultiLanguageStrings();
    // Replaces every token of a registered id; inserted strings are not scanned again, so a
    // string holding its own token can't make this loop.
    static std::wstring ReplaceLanguageTokens(std::wstring_view text);
    std::wstring LanguageText(std::wstring_view text) const override;

    // The process-wide hue/saturation/lightness adjustment of images added with use-HSL:
    // hue 0..359 (180 keeps it), saturation and lightness 0..200 (100 keeps them).
    static void SetHsl(bool on, int hue, int saturation, int lightness);
    static bool IsUseHsl();

    // A font as the tables hold them (MakeFontInfo).
    static std::optional<FontInfo> MakeFont(const std::wstring& face, int size, bool bold,
                                            bool underline, bool italic);
    // A colour with the process-wide HSL adjustment applied (unchanged while it is off).
    static std::uint32_t AdjustColor(std::uint32_t color);

    // ---- The window ----

    // Forgets names, window resources, default lists, attributes, groups and timers, and takes
    // the window (0: none, for painting into a bitmap alone).
    void Init(platform::WindowHandle window);
    platform::WindowHandle GetPaintWindow() const { return m_Window; }
    // Installs the tree, registers every control (manager, parent, initialised, named; the
    // first control of a name wins) and asks for a first layout. The old root is deleted
    // later, once its events have returned.
    void AttachRoot(std::unique_ptr<Control> root);
    Control* GetRoot() const { return m_Root.get(); }
    // Registers a subtree that joins the window (containers call it when a child is added).
    void InitControls(Control* control, Control* parent);
    Control* FindControl(std::wstring_view name) const;
    // The topmost visible, hit-testable control at a point of the client area.
    Control* FindControlAt(Point point) const;
    bool RenameControl(Control* control, std::wstring_view name);
    // Clears every reference to a control that is going away.
    void ForgetControl(Control* control);
    void QueueForDeletion(std::unique_ptr<Control> control);

    // Tells the window's screen reader, if one listens, that what it reads of `control` (null:
    // the window itself) changed.
    void NotifyAccessible(const Control* control, AccessibleChange change);

    void AddNotifier(NotifyListener* listener);
    void RemoveNotifier(NotifyListener* listener);
    // `first`: before the filters there are (a pop-up that hears its owner's keys before the
    // window does).
    void AddPreMessageFilter(MessageFilter* filter, bool first = false);
    void RemovePreMessageFilter(MessageFilter* filter);
    void AddMessageFilter(MessageFilter* filter);
    void RemoveMessageFilter(MessageFilter* filter);
    void AddOverlayPainter(OverlayPainter* painter);
    void RemoveOverlayPainter(OverlayPainter* painter);
    // Controls that want a mouse-leave event whenever the hovered control changes.
    void AddHoverWatcher(Control* control);
    void RemoveHoverWatcher(Control* control);

    // Synchronously: the sender's hooks, then each listener in order. Asynchronously (any
    // thread): queued, delivered on the UI thread in order at the next wake-up message;
    // without `allowRepeat` a queued one of the same sender and type is updated instead.
    void SendNotify(Notification& notification, bool async = false, bool allowRepeat = true);
    void SendNotify(Control* sender, std::wstring_view type, std::uintptr_t wParam = 0,
                    std::intptr_t lParam = 0, bool async = false);
    static constexpr std::uint32_t kMsgAsyncNotify = platform::kMsgApp + 1;

    // False when the record is live already, or when the native timer can't be started.
    bool SetTimer(Control* control, std::uintptr_t id, std::uint32_t intervalMs);
    bool KillTimer(Control* control, std::uintptr_t id);
    void KillTimers(Control* control);

    Control* GetFocus() const { return m_Focus; }
    void SetFocus(Control* control, bool takeWindowFocus = true);
    bool FocusNextTabStop(bool forward = true);
    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured() const { return m_MouseCapture; }
    Point GetMousePos() const { return m_LastMouse; }
    // How long the mouse must rest for a hover (and a tooltip).
    void SetHoverTime(std::uint32_t ms) { m_HoverTime = std::max<std::uint32_t>(ms, 1); }
    // The tooltip window, once one was shown.
    const ToolTip* GetToolTip() const { return m_ToolTip.get(); }
    Control* GetHover() const { return m_Hover; }

    void Invalidate();
    void Invalidate(const Rect& rect);
    void RequestLayout();
    bool IsUpdateNeeded() const { return m_UpdateNeeded; }

    // Window attributes of the markup.
    void SetWindowAttribute(std::wstring_view name, std::wstring_view value);
    const std::wstring* GetWindowAttributeText(std::wstring_view name) const;
    Size GetInitSize() const { return m_InitSize; }
    void SetInitSize(int cx, int cy);
    const Rect& GetSizeBox() const { return m_SizeBox; }
    void SetSizeBox(const Rect& rect) { m_SizeBox = rect; }
    const Rect& GetCaptionRect() const { return m_Caption; }
    void SetCaptionRect(const Rect& rect) { m_Caption = rect; }
    Size GetRoundCorner() const { return m_RoundCorner; }
    void SetRoundCorner(int cx, int cy) { m_RoundCorner = {cx, cy}; }
    Size GetMinInfo() const { return m_MinInfo; }
    void SetMinInfo(int cx, int cy);
    Size GetMaxInfo() const { return m_MaxInfo; }
    void SetMaxInfo(int cx, int cy);
    void SetShowUpdateRect(bool on) { m_ShowUpdateRect = on; }
    bool IsNoActivate() const { return m_NoActivate; }
    // The window is not activated when shown or clicked.
    void SetNoActivate(bool on);
    void SetOpacity(std::uint8_t opacity);
    std::uint8_t GetOpacity() const { return m_Opacity; }
    // Layered windows paint with per-pixel alpha where the desktop composites, opaque
    // elsewhere.
    void SetLayered(bool layered);
    bool IsLayered() const { return m_Layered; }
    // A constant alpha that a layered window's picture is multiplied by (255: none); other
    // windows keep it for when they become layered.
    void SetLayeredOpacity(std::uint8_t opacity);
    std::uint8_t GetLayeredOpacity() const { return m_LayeredOpacity; }
    // Makes the window layered, with an image drawn under the root within the layered inset.
    // An image with an alpha channel shapes the window: each pixel painted takes its alpha,
    // whatever the controls drew there, and outside the image the window is transparent.
    void SetLayeredImage(std::wstring_view description);
    // Margins of the client area (left, top, right, bottom) that a layered window leaves
    // outside its root and its layered image, for a frame or a shadow of its own.
    void SetLayeredInset(const Rect& inset);
    const Rect& GetLayeredInset() const { return m_LayeredInset; }
    void SetUsedVirtualWnd(bool used) { m_UsedVirtualWnd = used; }

    // Default attribute lists by class name, the window's then the shared ones.
    void AddDefaultAttributeList(std::wstring_view className, std::wstring_view list, bool shared);
    const std::wstring* GetDefaultAttributeList(std::wstring_view className) const;

    // Option groups.
    void AddOptionGroup(std::wstring_view group, Control* control);
    const std::vector<Control*>* GetOptionGroup(std::wstring_view group) const;
    void RemoveOptionGroup(std::wstring_view group, Control* control);

    // The window's messages, after its own handlers: true when handled, with `result`.
    bool MessageHandler(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                        std::intptr_t& result);
    bool PreMessageHandler(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                           std::intptr_t& result);
    // Offers a message taken from the queue to the manager of its window; true when consumed.
    static bool PreTranslateMessage(const platform::Message& message);

    // Lays out (when needed) for a client area of `size` and paints `area` of the tree into the
    // off-screen bitmap; what the paint message does before it presents.
    void Render(Size size, const Rect& area);
    // The last picture painted; null before the first paint.
    const platform::Bitmap* GetOffscreen() const { return m_Offscreen.get(); }

private:
    using ImageTable = std::map<std::wstring, std::shared_ptr<ImageInfo>>;
    using FontTable = std::map<int, FontInfo>;

    ImageTable& Images(bool shared);
    FontTable& Fonts(bool shared);
    const FontInfo* FindFontInfo(int id) const;

    void OnPaint();
    void LayoutIfNeeded(Size size);
    // The client area less the layered inset for layered windows, else all of it.
    Rect RootRect(Size size) const;
    // Gives the layered picture in `device` (bitmap pixels) the layered image's alpha and the
    // layered opacity; `size` is the client area's.
    void ApplyLayeredAlpha(Size size, const Rect& device, double scale);
    void SendEvent(Control* control, UiEvent& event);
    UiEvent MakeEvent(int type, Control* sender, std::uintptr_t wParam, std::intptr_t lParam) const;
    void OnMouseMove(Point at, std::uintptr_t wParam, std::intptr_t lParam);
    void OnButton(int type, Point at, std::uintptr_t wParam, std::intptr_t lParam);
    bool HandleShortcut(wchar_t character);
    void DeliverAsyncNotifications();
    void DeleteQueuedControls();
    void RegisterName(Control* control);

    UiContext& m_Context; // the context current at construction; it outlives the manager
    platform::WindowHandle m_Window = 0;
    std::unique_ptr<Control> m_Root;
    std::vector<std::unique_ptr<Control>> m_DelayedCleanup;
    std::map<std::wstring, Control*, std::less<>> m_NameTable;
    std::map<std::wstring, std::wstring, std::less<>> m_WindowAttributes;
    std::map<std::wstring, std::vector<Control*>, std::less<>> m_OptionGroups;
    std::map<std::wstring, std::wstring, std::less<>> m_DefaultAttributes;
    std::vector<NotifyListener*> m_Listeners;
    std::vector<MessageFilter*> m_PreMessageFilters;
    std::vector<MessageFilter*> m_MessageFilters;
    std::vector<OverlayPainter*> m_OverlayPainters;
    std::vector<Control*> m_HoverWatchers;
    NotificationQueue m_AsyncNotifications;
    TimerTable m_Timers;
    Control* m_Focus = nullptr;
    Control* m_Hover = nullptr;
    Control* m_Click = nullptr;
    Control* m_Key = nullptr;
    Point m_LastMouse{-1, -1};
    Size m_InitSize;
    Size m_MinInfo;
    Size m_MaxInfo;
    Rect m_SizeBox;
    Rect m_Caption;
    Size m_RoundCorner;
    std::uint32_t m_HoverTime = 1000;
    bool m_FirstLayout = true;
    bool m_UpdateNeeded = false;
    bool m_FocusNeeded = false;
    bool m_MouseTracking = false;
    bool m_MouseCapture = false;
    bool m_Painting = false;
    bool m_UsedVirtualWnd = false;
    bool m_NoActivate = false;
    bool m_ShowUpdateRect = false;
    bool m_Layered = false;
    std::uint8_t m_Opacity = 255;
    std::uint8_t m_LayeredOpacity = 255;
    DrawInfo m_LayeredImage;
    Rect m_LayeredInset;
    std::unique_ptr<platform::Bitmap> m_Offscreen;
    // The layered image alone at the size of the off-screen bitmap, for its alpha; drawn when
    // first needed and dropped when the image, the inset, the size or the layout changes.
    std::unique_ptr<platform::Bitmap> m_LayeredAlpha;
    std::unique_ptr<ToolTip> m_ToolTip;
    Size m_ClientSize;
    // What screen readers ask the window through; registered while the manager has a window.
    AccessibleTree m_Accessible{*this};

    ImageTable m_Images;
    FontTable m_Fonts;
    std::optional<FontInfo> m_DefaultFont;
    bool m_ForceUseSharedRes = false;
    std::uint32_t m_DefaultFontColor;
    std::uint32_t m_DefaultDisabledColor;
    std::uint32_t m_DefaultLinkFontColor;
    std::uint32_t m_DefaultLinkHoverFontColor;
    std::uint32_t m_DefaultSelectedBkColor;
};

} // namespace uikit
