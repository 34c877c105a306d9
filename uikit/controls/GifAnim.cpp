/*
 * Decodes GIFs into frame bitmaps cached process-wide and plays them in a control. The cache holds
 * weak pointers keyed by resource type and name, so every control showing one GIF shares its
 * frames, which go once the last holder drops them. The control takes "bkimage" through SetGif but
 * decodes only from DoInit on; DoInit then plays when "autoplay" is on. A toolkit timer advances
 * the frame and is re-armed each time with the new frame's delay, and painting blends the current
 * frame into the control.
 */
#include "uikit/controls/GifAnim.h"

#include "platform/Bitmap.h"
#include "platform/DrawContext.h"
#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/PaintManager.h"
#include "uikit/render/ImageDescription.h"
#include "uikit/resources/ImageDecoder.h"
#include "uikit/resources/ImageLoader.h"

#include <cstring>
#include <map>
#include <mutex>

namespace uikit {

std::shared_ptr<const GifFrames> GifFrames::Load(std::wstring_view description)
{
    const ImageDescription parsed = ParseImageDescription(description);
    if (parsed.name.empty())
        return nullptr;
    static std::mutex mutex;
    static std::map<std::wstring, std::weak_ptr<const GifFrames>> loaded;
    const std::wstring key = parsed.resourceType + L"|" + parsed.name;
    // The lock spans the decode too, so two loads of one GIF at once decode it only once.
    std::lock_guard lock(mutex);
    if (const auto known = loaded.find(key); known != loaded.end())
        if (auto shared = known->second.lock())
            return shared;

    const std::vector<std::uint8_t> bytes =
        ImageLoader::ReadBytes(parsed.name, parsed.resourceType);
    const auto animation =
        DecodeGifFrames(bytes.data(), bytes.size(), GifAnim::kMaxFrames, GifAnim::kMaxFrameBytes);
    if (!animation)
        return nullptr;
    auto gif = std::make_shared<GifFrames>();
    gif->width = animation->width;
    gif->height = animation->height;
    for (std::size_t i = 0; i < animation->frames.size(); ++i) {
        const DecodedImage& frame = animation->frames[i];
        auto bitmap = platform::Bitmap::Create(frame.width, frame.height);
        // A bitmap that cannot be made ends the frames there; the ones before it still play.
        if (!bitmap)
            break;
        std::memcpy(bitmap->Pixels(), frame.pixels.data(), frame.pixels.size());
        bitmap->PixelsChanged();
        gif->frames.push_back(std::move(bitmap));
        gif->delaysMs.push_back(animation->delaysMs[i]);
    }
    // A failure is not cached, so a later Load of the same description tries again.
    if (gif->frames.empty())
        return nullptr;
    // Entries of GIFs no longer shown go, so that the map stays as small as what is shown.
    std::erase_if(loaded, [](const auto& entry) { return entry.second.expired(); });
    loaded[key] = gif;
    return gif;
}

namespace {

const AttributeTable<GifAnim>& GifAnimAttributes()
{
    // Built once on first use and shared by every GifAnim.
    static const AttributeTable<GifAnim> table = {
        {L"bkimage",
         [](GifAnim& g, std::wstring_view v) {
             g.SetGif(v);
         }},
        {L"autoplay",
         [](GifAnim& g, std::wstring_view v) {
             g.SetAutoPlay(ParseBool(v));
         }},
        {L"autosize",
         [](GifAnim& g, std::wstring_view v) {
             g.SetAutoSize(ParseBool(v));
         }},
    };
    return table;
}

} // namespace

GifAnim::GifAnim() = default;

GifAnim::~GifAnim()
{
    // Kills this control's frame timer, so none stays armed for it.
    if (m_Manager != nullptr)
        m_Manager->KillTimer(this, kFrameTimer);
}

std::wstring_view GifAnim::GetClass() const
{
    return L"GifAnim";
}

void* GifAnim::GetInterface(std::wstring_view name)
{
    return name == L"GifAnim" ? this : Control::GetInterface(name);
}

void GifAnim::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    if (!SetFromTable(GifAnimAttributes(), *this, name, value))
        Control::SetAttribute(name, value);
}

void GifAnim::SetGif(std::wstring_view description)
{
    // The same description keeps the loaded frames, the current frame and the timer as they are.
    if (description == m_Description)
        return;
    m_Description = description;
    m_Gif.reset();
    // Clearing the flag lets Load decode the new description once.
    m_Loaded = false;
    m_Frame = 0;
    // While the builder applies the markup the control is attached but not initialised: the
    // GIF waits for DoInit, so that "autosize" and a size given after "bkimage" count.
    if (m_Initialised) {
        Load();
        // Re-armed because the new GIF's frame count and delays decide whether and when the timer
        // fires.
        if (m_Playing)
            ArmTimer();
    }
    Invalidate();
}

void GifAnim::DoInit()
{
    m_Initialised = true;
    Load();
    if (m_AutoPlay)
        Play();
}

void GifAnim::Load()
{
    // Play before or after DoInit decodes only once; a failed decode waits for a new description.
    if (m_Loaded)
        return;
    m_Loaded = true;
    m_Gif = GifFrames::Load(m_Description);
    FitToPicture();
}

void GifAnim::SetAutoSize(bool autoSize)
{
    if (m_AutoSize == autoSize)
        return;
    m_AutoSize = autoSize;
    FitToPicture();
}

void GifAnim::FitToPicture()
{
    if (!m_AutoSize || !m_Gif)
        return;
    // A width or height of the control's own (markup's "width", "height" or "pos") wins over
    // the picture's; one that an earlier GIF gave follows the new one.
    if (m_FixedWidth == 0 || m_FixedWidth == m_FittedSize.cx) {
        SetFixedWidth(m_Gif->width);
        m_FittedSize.cx = m_Gif->width;
    }
    if (m_FixedHeight == 0 || m_FixedHeight == m_FittedSize.cy) {
        SetFixedHeight(m_Gif->height);
        m_FittedSize.cy = m_Gif->height;
    }
}

std::size_t GifAnim::FrameCount() const
{
    return m_Gif ? m_Gif->frames.size() : 0;
}

int GifAnim::CurrentDelayMs() const
{
    if (!m_Gif || m_Gif->delaysMs.empty())
        return kDefaultDelayMs;
    // delaysMs is filled alongside frames, so it has an entry for every frame index.
    const int delay = m_Gif->delaysMs[m_Frame];
    // A file delay of 10 ms shows for 100 ms; 20 ms stays 20 ms.
    return delay < kShortestDelayMs ? kDefaultDelayMs : delay;
}

void GifAnim::ArmTimer()
{
    if (m_Manager == nullptr)
        return;
    // Killed first so at most one frame timer runs, and each arming starts the full delay anew.
    m_Manager->KillTimer(this, kFrameTimer);
    // One frame is a picture: nothing to turn.
    if (m_Playing && FrameCount() > 1 && IsVisible())
        m_Manager->SetTimer(this, kFrameTimer, static_cast<std::uint32_t>(CurrentDelayMs()));
}

void GifAnim::Play()
{
    Load();
    m_Playing = true;
    ArmTimer();
}

void GifAnim::Pause()
{
    m_Playing = false;
    ArmTimer();
}

void GifAnim::Stop()
{
    Pause();
    if (m_Frame != 0) {
        m_Frame = 0;
        Invalidate();
    }
}

void GifAnim::SetVisible(bool visible)
{
    Control::SetVisible(visible);
    ArmTimer(); // a hidden animation costs nothing
}

void GifAnim::GetAccessibleInfo(AccessibleInfo& info) const
{
    Control::GetAccessibleInfo(info);
    info.role = AccessibleRole::Animation;
}

void GifAnim::DoEvent(UiEvent& event)
{
    if (event.type == kEventTimer && event.wParam == kFrameTimer) {
        if (FrameCount() > 1) {
            // Wraps after the last frame: with 3 frames, frame 2 goes to 0.
            m_Frame = (m_Frame + 1) % FrameCount();
            Invalidate();
        }
        ArmTimer(); // each frame has its own delay
        return;
    }
    Control::DoEvent(event);
}

void GifAnim::PaintBkImage(platform::DrawContext& dc)
{
    if (!m_Gif || m_Frame >= m_Gif->frames.size())
        return;
    const platform::Bitmap& frame = *m_Gif->frames[m_Frame];
    // The whole frame at the GIF's own size, blended into the control's item rectangle at full
    // opacity.
    dc.Blend(frame, {0, 0, m_Gif->width, m_Gif->height}, m_Item, 255);
}

} // namespace uikit
