#include "uikit/resources/JpegDecoder.h"

#include <csetjmp>
// jpeglib.h uses FILE and size_t without including their headers.
#include <cstddef>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

namespace uikit {

namespace {

// A progressive file may split its coefficients into any number of scans, each a pass over the
// whole picture; encoders write about ten (eighteen for CMYK). A file of hundreds is an attack
// on the time it takes, and a large picture is refused sooner: at most about 32 passes over the
// largest (a couple of seconds of work).
constexpr int kMaxScans = 100;
constexpr std::uint64_t kMaxScanPixels = std::uint64_t{1} << 31;
// The most libjpeg may allocate for its own work (mostly the coefficients of a progressive
// file, about 2 bytes per sample); beyond it the file fails. The picture itself is apart.
constexpr long kMaxWorkMemory = 256L << 20;

struct JpegErrorManager {
    jpeg_error_mgr base; // first: libjpeg hands its address back as a jpeg_error_mgr*
    std::jmp_buf jump;
};

struct JpegProgressMonitor {
    jpeg_progress_mgr base; // first, as above
    const DecodeBudget* budget = nullptr;
};

// Everything one decode shares with libjpeg's callbacks. It owns libjpeg's structure, so that it
// is freed however ReadJpeg leaves.
struct JpegSession {
    jpeg_decompress_struct info{};
    JpegErrorManager error{};
    JpegProgressMonitor progress{};
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    const DecodeBudget* budget = nullptr;
    RgbaImage* image = nullptr;
    bool decoded = false;

    JpegSession() = default;
    JpegSession(const JpegSession&) = delete;
    JpegSession& operator=(const JpegSession&) = delete;
    // Safe on a structure that was never created (libjpeg checks its memory manager).
    ~JpegSession() { jpeg_destroy_decompress(&info); }
};

// libjpeg's default ends the process; here a damaged file is an answer, so back to ReadJpeg.
[[noreturn]] void OnJpegError(j_common_ptr common)
{
    auto* error = reinterpret_cast<JpegErrorManager*>(common->err);
    std::longjmp(error->jump, 1);
}

// Warnings (damaged data that libjpeg decodes on past) are not printed.
void OnJpegMessage(j_common_ptr, int) {}

// Called by libjpeg as it absorbs each stretch of a multi-scan file and before each row it
// gives out.
void OnJpegProgress(j_common_ptr common)
{
    auto* progress = reinterpret_cast<JpegProgressMonitor*>(common->progress);
    const auto* info = reinterpret_cast<j_decompress_ptr>(common);
    const auto scans = static_cast<std::uint64_t>(info->input_scan_number);
    if (scans > kMaxScans || scans * info->image_width * info->image_height > kMaxScanPixels ||
        progress->budget->OutOfTime())
        OnJpegError(common);
}

// Adobe's CMYK as RGB. Files with Adobe's marker (nearly all CMYK files) store the four values
// inverted.
void CmykToRgba(std::uint8_t* pixels, std::size_t count, bool inverted)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* pixel = pixels + i * 4;
        unsigned c = pixel[0];
        unsigned m = pixel[1];
        unsigned y = pixel[2];
        unsigned k = pixel[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        pixel[0] = static_cast<std::uint8_t>(c * k / 255);
        pixel[1] = static_cast<std::uint8_t>(m * k / 255);
        pixel[2] = static_cast<std::uint8_t>(y * k / 255);
        pixel[3] = 255;
    }
}

// Reads the picture into the session's image; sets `decoded` when it is complete. libjpeg's
// errors jump out of here (to ReadJpeg), so no local may need destroying.
void ReadPicture(JpegSession& session)
{
    jpeg_decompress_struct& info = session.info;
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMaxWorkMemory;
    info.progress = &session.progress.base;
    jpeg_mem_src(&info, session.data, static_cast<unsigned long>(session.size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return;
    if (!session.budget->Allows(info.image_width, info.image_height))
        return;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    // A multi-scan file is absorbed whole in here, under the progress monitor's watch.
    jpeg_start_decompress(&info);
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        info.output_components != 4)
        return;

    RgbaImage& image = *session.image;
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    const std::size_t stride = std::size_t{info.output_width} * 4;
    // Reserved whole but filled row by row: memory is touched only as far as the file decodes.
    image.pixels.reserve(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        if (session.budget->OutOfTime())
            return;
        image.pixels.resize(stride * (info.output_scanline + 1));
        JSAMPROW row = image.pixels.data() + stride * info.output_scanline;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return;
    }
    if (cmyk)
        CmykToRgba(image.pixels.data(), image.pixels.size() / 4, info.saw_Adobe_marker);
    // What follows the last row (up to the end marker) is left unread: it changes nothing.
    session.decoded = true;
}

// The one place libjpeg's errors land. It holds nothing across the jump.
bool ReadJpeg(JpegSession& session)
{
    if (setjmp(session.error.jump))
        return false;
    ReadPicture(session);
    return session.decoded;
}

} // namespace

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, const DecodeBudget& budget,
                RgbaImage& image)
{
    JpegSession session;
    session.data = data;
    session.size = size;
    session.budget = &budget;
    session.image = &image;
    session.info.err = jpeg_std_error(&session.error.base);
    session.error.base.error_exit = &OnJpegError;
    session.error.base.emit_message = &OnJpegMessage;
    session.progress.base.progress_monitor = &OnJpegProgress;
    session.progress.budget = &budget;
    return ReadJpeg(session);
}

} // namespace uikit
