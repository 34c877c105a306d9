/*
 * Prepares theme pictures one at a time: Prepare starts a worker that tries the files from a given
 * index, Load reads, decodes within size and time bounds and scales each one, and the worker
 * stores the first success in m_Ready under m_Lock. The UI thread polls TakeReady and NoneDecodes,
 * and m_Preparing stops a second Prepare while a worker runs.
 */
#include "ui/ThemeSlides.h"

#include "download/InstallerTheme.h"
#include "platform/FileSystem.h"
#include "uikit/resources/ImageScale.h"
#include "util/Log.h"

#include <chrono>

namespace ui {

ThemeSlides::ThemeSlides(std::vector<std::wstring> files)
    : m_Files(std::move(files))
{
}

ThemeSlides::~ThemeSlides()
{
    m_Worker.reset();
}

std::optional<uikit::DecodedImage> ThemeSlides::Load(const std::wstring& file, int width,
                                                     int height)
{
    const auto bytes = platform::ReadFileBytes(file, kMaxThemeMediaBytes);
    if (!bytes || bytes->empty())
        return std::nullopt;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    uikit::DecodeLimits limits;
    limits.maxDimension = kMaxSide;
    // Computed in 64 bits: 4096 x 4096 is 16,777,216 pixels.
    limits.maxPixels = static_cast<std::uint64_t>(kMaxSide) * kMaxSide;
    limits.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDecodeMs);
    const auto decoded = uikit::DecodeImage(data, bytes->size(), 0, limits);
    if (!decoded)
        return std::nullopt;
    return uikit::ScaleImage(*decoded, width, height);
}

void ThemeSlides::Prepare(std::size_t index, int width, int height)
{
    {
        std::lock_guard guard(m_Lock);
        if (m_Preparing || m_Files.empty())
            return;
        m_Preparing = true;
        m_Ready.reset();
    }
    // m_Preparing was false, so any previous worker has already stored its result; its thread
    // object is released here before a new one takes the slot.
    m_Worker.reset(); // the last one has ended: it said so
    m_Worker = std::make_unique<Utils::Thread>(
        [this, index, width, height](void*) {
            std::optional<Slide> ready;
            // Each picture once, from `index` on: when none of them decodes, none ever will.
            for (std::size_t tried = 0; tried < m_Files.size() && !ready; ++tried) {
                // The search wraps around: with three files and index 2 it tries 2, then 0, then
                // 1.
                const std::size_t at = (index + tried) % m_Files.size();
                // m_Files is const, so the worker reads it without the lock.
                if (auto image = Load(m_Files[at], width, height))
                    ready = Slide{at, std::move(*image)};
                else
                    LogLine(L"theme picture %zu does not decode: passed over", at);
            }
            std::lock_guard guard(m_Lock);
            m_NoneDecodes = !ready;
            m_Ready = std::move(ready);
            m_Preparing = false;
        },
        nullptr, L"");
    m_Worker->Resume();
    // A worker that never started would never clear m_Preparing, and every later Prepare would
    // then return at once.
    if (!m_Worker->IsValid()) {
        std::lock_guard guard(m_Lock);
        m_Preparing = false;
    }
}

std::optional<ThemeSlides::Slide> ThemeSlides::TakeReady()
{
    std::lock_guard guard(m_Lock);
    std::optional<Slide> ready = std::move(m_Ready);
    // Moving out of an optional leaves it engaged, so it is reset and the next poll sees nothing.
    m_Ready.reset();
    return ready;
}

bool ThemeSlides::NoneDecodes()
{
    std::lock_guard guard(m_Lock);
    return m_NoneDecodes;
}

} // namespace ui
