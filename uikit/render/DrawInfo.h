#pragma once

#include "uikit/render/ImageDescription.h"
#include "uikit/resources/ImageInfo.h"

#include <memory>
#include <string>

namespace uikit {

// What a control keeps for one image attribute: the description, and once it has been drawn,
// the parsed description and the image it names.
class DrawInfo {
public:
    DrawInfo() = default;
    explicit DrawInfo(std::wstring description)
        : m_Description(std::move(description))
    {
    }

    // A changed description is parsed again when next drawn.
    void SetDescription(std::wstring description)
    {
        if (description == m_Description)
            return;
        m_Description = std::move(description);
        Clear();
    }
    const std::wstring& GetDescription() const { return m_Description; }

    void Clear()
    {
        m_Parsed = false;
        m_Image.reset();
        m_Fields = ImageDescription();
    }

    bool IsParsed() const { return m_Parsed; }
    const ImageDescription& Fields() const { return m_Fields; }
    // The image drawn; it stays alive while it is in use here, even when its table entry is
    // removed or replaced.
    const std::shared_ptr<const ImageInfo>& GetImage() const { return m_Image; }

private:
    friend class Renderer;
    std::wstring m_Description;
    bool m_Parsed = false;
    ImageDescription m_Fields;
    std::shared_ptr<const ImageInfo> m_Image;
};

} // namespace uikit
