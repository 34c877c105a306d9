#pragma once

#include "uikit/core/Control.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Bitmap;
}

namespace uikit {

// The decoded frames of one GIF, shared by every control that shows it.
struct GifFrames {
    int width = 0;
    int height = 0;
    std::vector<std::unique_ptr<platform::Bitmap>> frames;
    std::vector<int> delaysMs; // as the file says; the control puts a floor under them

    // The frames of the GIF that an image description ("name" or "file='name' ...") names,
    // decoded once while any control holds them; null when nothing decodes.
    static std::shared_ptr<const GifFrames> Load(std::wstring_view description);
};

// Plays the GIF named by "bkimage": the frames take turns on a toolkit timer, each for its own
// delay, from the start again after the last. "autoplay" (default true) starts it when the
// control comes up; "autosize" (default true) gives the control the picture's width and height
// where it has no fixed width or height of its own, whatever the order of the attributes. The
// GIF is decoded when the control comes up (or, after that, when "bkimage" changes). A GIF of
// one frame is a still picture.
class GifAnim : public Control {
public:
    // The one class whose element name is compared exactly.
    static constexpr ElementName kElementNames[] = {{L"GifAnim", true}};
    // Frames beyond this many are not decoded (a 10 000-frame file plays its first 1000).
    static constexpr std::size_t kMaxFrames = 1000;
    // Nor beyond this many bytes of decoded pixels.
    static constexpr std::size_t kMaxFrameBytes = std::size_t{256} << 20;
    // A delay shorter than this (many files say 0 or 10 ms) is taken as 100 ms, as browsers do.
    static constexpr int kShortestDelayMs = 20;
    static constexpr int kDefaultDelayMs = 100;
    static constexpr std::uintptr_t kFrameTimer = 20;

    GifAnim();
    ~GifAnim() override;
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void DoInit() override;
    void DoEvent(UiEvent& event) override;
    void SetVisible(bool visible = true) override;
    void PaintBkImage(platform::DrawContext& dc) override;
    void GetAccessibleInfo(AccessibleInfo& info) const override;

    void SetGif(std::wstring_view description);
    bool IsAutoPlay() const { return m_AutoPlay; }
    void SetAutoPlay(bool autoPlay) { m_AutoPlay = autoPlay; }
    bool IsAutoSize() const { return m_AutoSize; }
    void SetAutoSize(bool autoSize);

    void Play();
    void Pause();
    void Stop(); // pauses and goes back to the first frame
    bool IsPlaying() const { return m_Playing; }
    std::size_t FrameCount() const;
    std::size_t CurrentFrame() const { return m_Frame; }
    // How long the current frame shows.
    int CurrentDelayMs() const;

private:
    void Load();
    void FitToPicture();
    void ArmTimer();

    std::wstring m_Description;
    std::shared_ptr<const GifFrames> m_Gif;
    bool m_Initialised = false;
    bool m_Loaded = false;
    Size m_FittedSize; // what FitToPicture gave, so that the next GIF may replace it
    bool m_AutoPlay = true;
    bool m_AutoSize = true;
    bool m_Playing = false;
    std::size_t m_Frame = 0;
};

} // namespace uikit
