#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The installer theme: background pictures fetched from the theme service by a worker at
// start-up. Best effort throughout: any failure leaves the record empty or partly filled.

// The one process-wide theme record, filled by LoadInstallerTheme on the theme worker and read
// by the main window only after that worker has ended.
struct InstallerThemeInfo {
    std::string mediaType;
    int mediaWidth = 0;
    int mediaHeight = 0;
    int mediaCount = 0;
    int frameInterval = 0;               // seconds
    std::vector<std::string> mediaFiles; // local paths (UTF-8), in the order of the reply's "media"

    static InstallerThemeInfo& Get();
};

// The worker's body: fills `theme`, which nobody else touches until it returns. Setting `stop`
// (any thread) makes it end soon: a transfer under way is abandoned within about a second, and
// nothing further starts.
void LoadInstallerTheme(const std::wstring& serviceBase, InstallerThemeInfo& theme,
                        const std::atomic<bool>* stop = nullptr);
// The same into the process-wide record.
void LoadInstallerTheme(const std::wstring& serviceBase, const std::atomic<bool>* stop = nullptr);

// One signed request to the theme service; the reply's body, empty when nothing came.
std::string RequestInstallerTheme(const std::wstring& serviceBase,
                                  const std::atomic<bool>* stop = nullptr);

// Downloads one media file of at most kMaxThemeMediaBytes over HTTP(S): 1 on success, -1 on
// failure (nothing of the file stays).
int DownloadThemeMedia(const std::string& url, const std::string& localPath,
                       const std::atomic<bool>* stop = nullptr);

// Checks a reply and takes its "mediainfo" members into `theme`; the media URLs in order (an
// element that is not a string gives an empty URL), or nothing when the reply fails a check.
std::optional<std::vector<std::string>> ApplyThemeReply(const std::string& body,
                                                        InstallerThemeInfo& theme);

// The request body and its signature for a timestamp (calendar seconds).
std::string ThemeRequestBody(std::int64_t timestamp);
std::string ThemeDatasign(std::int64_t timestamp);

// The file extension a media URL gives its local file: ".png" for ".../a.png?x=1"; empty when
// the URL's path has none or it is anything but letters and digits, so a media file never
// lands outside the private temporary folder.
std::string MediaExtension(const std::string& url);

// Removes every media file of ours from `folder` (the private temporary folder, ending in the
// separator): what an earlier run left, or this run's once the window is done with them.
void RemoveThemeMedia(const std::wstring& folder);

inline constexpr int kThemeProductId = 387;
// A slide is a background of the window: a few megabytes at most, even at twice the density.
inline constexpr std::size_t kMaxThemeMediaBytes = std::size_t{8} << 20;
