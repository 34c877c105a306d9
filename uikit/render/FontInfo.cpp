#include "uikit/render/FontInfo.h"

namespace uikit {

namespace {

constexpr std::size_t kMaxFaceLength = 31;

} // namespace

std::optional<FontInfo> MakeFontInfo(const std::wstring& face, int size, bool bold, bool underline,
                                     bool italic)
{
    // The desktop font's description with the face, the height and the flags put in; bold
    // adds 700 to its weight.
    const std::wstring shortFace = face.substr(0, kMaxFaceLength);
    const int weight = 400 + (bold ? 700 : 0);
    auto font = platform::Font::Create(shortFace, size, weight, italic, underline);
    if (!font)
        return std::nullopt;
    FontInfo info;
    info.font = std::move(font);
    info.face = shortFace;
    info.size = size;
    info.bold = bold;
    info.underline = underline;
    info.italic = italic;
    return info;
}

} // namespace uikit
