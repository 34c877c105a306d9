#pragma once

#include "platform/Bitmap.h"
#include "platform/Window.h"
#include "uikit/core/UiEvent.h"
#include "uikit/resources/ImageInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uikit {

class PaintManager;

// A soft drop shadow behind a frameless window: a click-through pop-up whose pixels carry
// alpha, following its parent as it moves, resizes, shows and hides. Generated from the
// parent's outline (blurred and darkened), or drawn from a nine-slice image. Where the desktop
// can't show alpha (no compositing manager) no shadow window is made at all: an opaque frame
// would be worse than none. UI thread only.
class WindowShadow : public MessageFilter, private platform::WindowProc {
public:
    struct Settings {
        int size = 0;            // -20..20
        int sharpness = 5;       // 0..20
        int darkness = 150;      // 0..255
        int x = 5;               // -20..20
        int y = 5;               // -20..20
        std::uint32_t color = 0; // RGB
    };
    // One row of the parent's outline: its first and last pixel inside; empty when last < first.
    struct Span {
        int first = 0;
        int last = -1;
    };

    WindowShadow() = default;
    ~WindowShadow();
    WindowShadow(const WindowShadow&) = delete;
    WindowShadow& operator=(const WindowShadow&) = delete;

    // Whether shadows can be shown here; asked once.
    static bool Initialize();
    // Starts following the parent. False (and nothing made) where shadows can't be shown.
    bool Create(PaintManager& parent);

    bool SetSize(int size);
    bool SetSharpness(int sharpness);
    bool SetDarkness(int darkness);
    bool SetPosition(int x, int y);
    void SetColor(std::uint32_t color);
    // The image and its nine-slice corners; the hole offsets move the left-out centre inwards.
    // False (the previous settings kept) when the image can't be loaded.
    bool SetImage(const std::wstring& name, const platform::Rect& corner,
                  const platform::Rect& holeOffset);

    platform::WindowHandle GetShadowWindow() const { return m_Shadow; }
    const Settings& GetSettings() const { return m_Settings; }
    bool HasImage() const { return m_Image != nullptr; }

    // The shadow's picture for a parent of `width` x `height` whose outline is `rows`, and where
    // it goes relative to the parent's top-left corner.
    std::unique_ptr<platform::Bitmap> Render(const std::vector<Span>& rows, int width, int height,
                                             platform::Point& offset) const;
    static std::unique_ptr<platform::Bitmap> Generate(const std::vector<Span>& rows, int width,
                                                      int height, const Settings& settings);
    // The outline of a window of that size with corners cut round by ellipses of `round`.
    static std::vector<Span> Outline(int width, int height, int roundWidth, int roundHeight);

private:
    std::intptr_t MessageHandler(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                 bool& handled) override;
    std::intptr_t WindowProcedure(std::uint32_t message, std::uintptr_t wParam,
                                  std::intptr_t lParam) override;
    void WindowDestroyed(platform::WindowHandle window) override;
    void Update();
    void Show(bool show);

    enum Status : unsigned { kEnabled = 0x1, kVisible = 0x2, kParentVisible = 0x4 };

    PaintManager* m_Manager = nullptr;
    platform::WindowHandle m_Parent = 0;
    platform::WindowHandle m_Shadow = 0;
    unsigned m_Status = 0;
    bool m_UpdatePending = false;
    platform::Point m_LastSize;
    platform::Point m_Offset; // of the shadow from the parent's top-left corner
    Settings m_Settings;
    std::shared_ptr<ImageInfo> m_Image;
    platform::Rect m_Corner;
    platform::Rect m_HoleOffset;
    std::unique_ptr<platform::Bitmap> m_Picture; // in device pixels
};

} // namespace uikit
