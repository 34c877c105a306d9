#include "uikit/resources/PngDecoder.h"

#include <cstring>
#include <png.h>

namespace uikit {

namespace {

// Ancillary chunks are skipped unread: nothing here draws with them, and the compressed ones
// (texts, colour profiles) would otherwise be inflated for nothing. The transparency chunk is
// the one kept.
constexpr char kSkippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
                                  "sBIT\0sCAL\0sPLT\0sTER\0sRGB\0tEXt\0tIME\0zTXt";
constexpr int kSkippedChunkCount = sizeof kSkippedChunks / 5;

// The most ancillary chunks libpng keeps, and the largest chunk it reads into memory; a chunk
// above the latter fails the picture.
constexpr png_uint_32 kChunkCacheMax = 64;
constexpr png_alloc_size_t kChunkMallocMax = 8u << 20;

// Everything one decode shares with libpng's callbacks. It owns libpng's structures, so that
// they are freed however ReadPng leaves.
struct PngSession {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    const DecodeBudget* budget = nullptr;
    RgbaImage* image = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool decoded = false;

    PngSession() = default;
    PngSession(const PngSession&) = delete;
    PngSession& operator=(const PngSession&) = delete;
    ~PngSession()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// libpng's default handlers print to standard error; a damaged picture is an answer here, not
// a message. The error handler must not return: it jumps back to ReadPng.
[[noreturn]] void OnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadPngBytes(png_structp png, png_bytep out, std::size_t length)
{
    auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
    if (length > session->size - session->at)
        png_error(png, "the file ends early");
    // Chunks are read through here one by one, so this also bounds the time libpng spends
    // skipping chunks before the picture.
    if (session->budget->OutOfTime())
        png_error(png, "out of time");
    std::memcpy(out, session->data + session->at, length);
    session->at += length;
}

// Reads the picture into the session's image; sets `decoded` when it is complete. libpng's
// errors jump out of here (to ReadPng), so no local may need destroying.
void ReadPicture(PngSession& session)
{
    png_structp png = session.png;
    png_infop info = session.info;
    png_set_read_fn(png, &session, &ReadPngBytes);
    const auto maxDimension = static_cast<png_uint_32>(session.budget->MaxDimension());
    png_set_user_limits(png, maxDimension, maxDimension);
    png_set_chunk_cache_max(png, kChunkCacheMax);
    png_set_chunk_malloc_max(png, kChunkMallocMax);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER,
                                reinterpret_cast<png_const_bytep>(kSkippedChunks),
                                kSkippedChunkCount);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!session.budget->Allows(width, height))
        return;

    // Whatever the file holds, 8-bit RGBA comes out: palettes and small greys expanded, the
    // transparency chunk made alpha, 16-bit samples cut to their high byte, grey made RGB, and
    // opaque alpha added where there is none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t stride = std::size_t{width} * 4;
    if (png_get_rowbytes(png, info) != stride || png_get_bit_depth(png, info) != 8)
        return;

    RgbaImage& image = *session.image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    if (passes == 1) {
        // Reserved whole but filled row by row: a file that claims a large picture and ends
        // early costs only the rows it holds.
        image.pixels.reserve(stride * height);
        for (png_uint_32 y = 0; y < height; ++y) {
            if (session.budget->OutOfTime())
                return;
            image.pixels.resize(stride * (y + 1));
            png_read_row(png, image.pixels.data() + stride * y, nullptr);
        }
    } else {
        // An interlaced picture comes in seven passes over all the rows, each adding pixels to
        // what the earlier ones left in the row.
        image.pixels.assign(stride * height, 0);
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < height; ++y) {
                if (session.budget->OutOfTime())
                    return;
                png_read_row(png, image.pixels.data() + stride * y, nullptr);
            }
        }
    }
    // The chunks after the picture data are left unread: nothing in them changes the picture.
    session.decoded = true;
}

// The one place libpng's errors land. It holds nothing across the jump.
bool ReadPng(PngSession& session)
{
    if (setjmp(png_jmpbuf(session.png)))
        return false;
    ReadPicture(session);
    return session.decoded;
}

} // namespace

bool DecodePng(const std::uint8_t* data, std::size_t size, const DecodeBudget& budget,
               RgbaImage& image)
{
    PngSession session;
    session.data = data;
    session.size = size;
    session.budget = &budget;
    session.image = &image;
    session.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnPngError, &OnPngWarning);
    if (!session.png)
        return false;
    session.info = png_create_info_struct(session.png);
    if (!session.info)
        return false;
    return ReadPng(session);
}

} // namespace uikit
