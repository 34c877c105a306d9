/*
 * Supplies the values for each entry's prefix and writes finished entries. The logging macros take
 * a context snapshot, then hand the whole formatted entry to WriteDebugOutput. That function
 * converts the entry to UTF-8 and emits it in a single write.
 */
#include "util/Log.h"

#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Environment.h"
#include "platform/Utf8.h"
#include "util/WideFormat.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

namespace util::log_detail {

EntryContext CurrentEntryContext()
{
    // The time and the ids are read once per entry, so all the prefix fields describe the same
    // moment.
    const platform::LocalTime now = platform::CurrentLocalTime();
    return EntryContext{static_cast<int>(platform::CurrentProcessId()),
                        static_cast<int>(platform::CurrentThreadId()),
                        now.year,
                        now.month,
                        now.day,
                        now.hour,
                        now.minute,
                        now.second,
                        now.millisecond};
}

} // namespace util::log_detail

void WriteDebugOutput(const wchar_t* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // A null buffer of size 0 only measures the formatted length, without the terminator.
    const std::size_t length = util::FormatWideV(nullptr, 0, format, args);

    // One block holds the wide entry (length + 2 characters) and its UTF-8 form, all sized
    // from the measuring pass; sizes that overflow count as a failed allocation.
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    // The extra characters leave room for the terminator. A 40-character entry gets 42 wide
    // characters, followed by 40 times the per-character UTF-8 maximum in bytes.
    const std::size_t wideChars = length + 2;
    const bool fits =
        length <= kMax / platform::kMaxUtf8BytesPerCharacter - 2 &&
        wideChars <= kMax / sizeof(wchar_t) &&
        wideChars * sizeof(wchar_t) <= kMax - length * platform::kMaxUtf8BytesPerCharacter;
    void* block = fits ? std::malloc(wideChars * sizeof(wchar_t) +
                                     length * platform::kMaxUtf8BytesPerCharacter)
                       : nullptr;
    if (block == nullptr) {
        va_end(args);
        return; // the entry is dropped; the caller goes on
    }
    auto* wide = static_cast<wchar_t*>(block);
    const std::size_t written = util::FormatWideV(wide, wideChars, format, args);
    va_end(args);

    // The UTF-8 area starts right after the wide area, inside the same block.
    char* utf8 = reinterpret_cast<char*>(wide + wideChars);
    // Only the characters actually written are encoded, and the encoder's byte count bounds the
    // emitted view.
    const std::size_t bytes = platform::EncodeUtf8Into(std::wstring_view(wide, written), utf8);
    platform::EmitDebugOutput(std::string_view(utf8, bytes));
    std::free(block);
}
