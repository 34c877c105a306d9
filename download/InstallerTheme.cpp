/*
 * Fetches an installer theme from a web service and downloads its media into the private temp
 * folder. LoadInstallerTheme first deletes media files left by earlier runs. It then posts a
 * signed JSON request, trying again once if the reply is empty, and copies the reply's fields into
 * an InstallerThemeInfo. Last, it downloads each listed media URL to a file named from the product
 * id and the URL's index, recording the paths that succeed. When a stop flag is given, every
 * transfer polls it and the download loop checks it between files.
 */
#include "download/InstallerTheme.h"

#include "platform/CodePage.h"
#include "platform/Crypto.h"
#include "platform/FileSystem.h"
#include "util/CurlEasy.h"
#include "util/Folders.h"
#include "util/TextConversion.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <curl/curl.h>
#include <json/json.h>
#include <memory>
#include <optional>

namespace {

constexpr const char* kInstallerVersion = "1.7.20";
// ThemeDatasign appends this text after the joined parameters before hashing.
constexpr const char* kSalt = "qRvNe20160415KaSiT";
constexpr const char* kThemePath = "/api/v4/InstallerTheme";
constexpr std::size_t kMaxReplyBytes = 1u << 20; // a theme reply is a few hundred bytes
// Longest extension, without its dot, that MediaExtension keeps; longer ones give no extension.
constexpr std::size_t kMaxExtension = 16;

// Keeps the bytes of one media file in its file, up to the cap; a body that goes past it ends the
// transfer (a server that never ends one must not fill the disk).
struct MediaSink {
    std::FILE* file = nullptr;
    std::size_t written = 0;
};

std::size_t WriteMedia(char* data, std::size_t size, std::size_t count, void* target)
{
    auto* sink = static_cast<MediaSink*>(target);
    const std::size_t bytes = size * count;
    // Compared as bytes against the room left rather than written + bytes, so the sum can't
    // overflow; written never passes the cap, so the subtraction can't wrap. Returning 0, which
    // differs from the chunk size, makes libcurl fail the transfer with a write error.
    if (bytes > kMaxThemeMediaBytes - sink->written)
        return 0;
    sink->written += bytes;
    // A short fwrite also returns less than the chunk size, so libcurl fails on a disk error too.
    return std::fwrite(data, 1, bytes, sink->file);
}

// The name every media file of ours starts with: "387_".
std::wstring MediaFilePrefix()
{
    return std::to_wstring(kThemeProductId) + L"_";
}

// Keeps the reply in memory; a reply beyond the limit ends the transfer.
std::size_t AppendReply(char* data, std::size_t size, std::size_t count, void* target)
{
    auto* reply = static_cast<std::string*>(target);
    // On refusal the part already appended stays in the string; RequestInstallerTheme returns it
    // regardless.
    if (reply->size() + size * count > kMaxReplyBytes)
        return 0;
    reply->append(data, size * count);
    return size * count;
}

// Asked about once a second and whenever data moves: a non-zero answer abandons the transfer.
int StopRequested(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// What both requests of the theme service share: verified peers, keep-alive probes, a minute
// for the connection and for the whole transfer, and an end as soon as `stop` is set.
void SetServiceOptions(CURL* h, const std::string& url, const std::atomic<bool>* stop)
{
    // Without a flag no progress callback is installed, so only the timeouts end a transfer.
    if (stop != nullptr) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &StopRequested);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
    }
    curl_easy::ApplyNetworkSettings(h, url);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 10L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 10L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
}

bool IsInteger(const Json::Value& value)
{
    // Json::Value::isInt also accepts a real with an integral value such as 3.0; checking the type
    // keeps only numbers written as integers.
    return value.type() == Json::intValue || value.type() == Json::uintValue;
}

// Sets `field` from member `name` when it is an integer that fits.
void TakeInteger(const Json::Value& info, const char* name, int& field)
{
    const Json::Value& value = info[name];
    // A value outside int's range, such as 5000000000, fails isInt and leaves the field as it was.
    if (IsInteger(value) && value.isInt())
        field = value.asInt();
}

std::optional<Json::Value> ParseReply(const std::string& body)
{
    Json::CharReaderBuilder builder;
    // Deeper nesting makes the reader throw, which the catch below turns into nullopt.
    builder.settings_["stackLimit"] = 64;
    // Text after the root value, for example a second object, fails the parse.
    builder.settings_["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors))
            return std::nullopt;
    } catch (const Json::Exception&) {
        return std::nullopt; // nested beyond the stack limit
    }
    return root;
}

} // namespace

InstallerThemeInfo& InstallerThemeInfo::Get()
{
    // A function-local static: built on the first call, and that construction is thread-safe under
    // C++11.
    static InstallerThemeInfo info;
    return info;
}

// Lowercase hex of the MD5 of the parameter string: each byte gives two digits, so 0xA7 becomes
// "a7", and the 16 bytes give 32 characters.
std::string ThemeDatasign(std::int64_t timestamp)
{
    const std::string source = std::string("installer_version=") + kInstallerVersion +
                               "&productid=" + std::to_string(kThemeProductId) +
                               "&timestamp=" + std::to_string(timestamp) + kSalt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : platform::crypto::Md5(source.data(), source.size())) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0x0F]);
    }
    return text;
}

std::string ThemeRequestBody(std::int64_t timestamp)
{
    // The timestamp and version here are the same ones the datasign covers, so the two agree. The
    // values are numbers, fixed text and hex digits, so no JSON escaping is done.
    return "{\"productid\":" + std::to_string(kThemeProductId) + ",\"installer_version\":\"" +
           kInstallerVersion + "\",\"timestamp\":" + std::to_string(timestamp) +
           ",\"datasign\":\"" + ThemeDatasign(timestamp) + "\"}";
}

std::string RequestInstallerTheme(const std::wstring& serviceBase, const std::atomic<bool>* stop)
{
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
        return {};
    const curl_easy::Handle handle = curl_easy::MakeHandle();
    if (!handle)
        return {};
    const std::string body = ThemeRequestBody(static_cast<std::int64_t>(std::time(nullptr)));
    const std::string url = ToNarrow(serviceBase, platform::kCodePageUtf8) + kThemePath;
    const curl_easy::HeaderList headers =
        curl_easy::MakeHeaders({"Content-Type: application/json;charset=utf-8"});
    std::string reply;
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    // libcurl does not copy POSTFIELDS; body is a local that outlives Perform below.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendReply);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(h, CURLOPT_HEADER, 0L);
    SetServiceOptions(h, url, stop);
    // The header list, like body, must outlive Perform.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // The result does not matter: whatever arrived is judged by the parser.
    curl_easy::Perform(h);
    return reply;
}

int DownloadThemeMedia(const std::string& url, const std::string& localPath,
                       const std::atomic<bool>* stop)
{
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
        return -1;
    const curl_easy::Handle handle = curl_easy::MakeHandle();
    if (!handle)
        return -1;
    const std::wstring widePath = ToWide(localPath, platform::kCodePageUtf8);
    // "wb" truncates any earlier file at this path.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenFile(widePath, "wb"),
                                                         &std::fclose);
    if (!file)
        return -1;
    MediaSink sink{file.get()};
    const curl_easy::HeaderList headers =
        curl_easy::MakeHeaders({"Connection: keep-alive", "Accept-Encoding: gzip, deflate"});
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteMedia);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // A length announced beyond the cap is refused before any byte is written.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxThemeMediaBytes));
    SetServiceOptions(h, url, stop);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    CURLcode result = curl_easy::Perform(h);
    // Released first, so the unique_ptr does not close the file again. fclose flushes buffered
    // bytes, so its failure counts as a write error.
    if (std::fclose(file.release()) != 0 && result == CURLE_OK)
        result = CURLE_WRITE_ERROR;
    if (result == CURLE_OK)
        return 1;
    // Nothing of a failed or refused file stays behind.
    platform::RemoveFile(widePath);
    return -1;
}

std::string MediaExtension(const std::string& url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    const std::size_t scheme = path.find("://");
    const std::size_t pathStart = path.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    path = pathStart == std::string::npos ? std::string() : path.substr(pathStart);
    const std::size_t dot = path.rfind('.');
    // No dot, a trailing dot, or a suffix longer than kMaxExtension gives no extension. "/a.b/c"
    // finds ".b/c", whose '/' is rejected by the loop below.
    if (dot == std::string::npos || path.size() - dot - 1 > kMaxExtension || dot + 1 == path.size())
        return {};
    for (std::size_t i = dot + 1; i < path.size(); ++i) {
        const char c = path[i];
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric)
            return {};
    }
    // Returned with its leading dot, ready to append to a file name.
    return path.substr(dot);
}

std::optional<std::vector<std::string>> ApplyThemeReply(const std::string& body,
                                                        InstallerThemeInfo& theme)
{
    const auto root = ParseReply(body);
    // Any mismatch returns nullopt before theme is touched; the code must be the integer 10000.
    if (!root || !root->isObject() || !IsInteger((*root)["code"]) || !(*root)["code"].isInt() ||
        (*root)["code"].asInt() != 10000 || !(*root)["mediainfo"].isObject())
        return std::nullopt;

    const Json::Value& info = (*root)["mediainfo"];
    // Fields that are missing or of the wrong type keep their earlier values.
    if (info["media_type"].isString())
        theme.mediaType = info["media_type"].asString();
    TakeInteger(info, "media_width", theme.mediaWidth);
    TakeInteger(info, "media_height", theme.mediaHeight);
    TakeInteger(info, "media_count", theme.mediaCount);
    TakeInteger(info, "frame_interval", theme.frameInterval);

    std::vector<std::string> urls;
    const Json::Value& media = info["media"];
    if (media.isArray())
        for (const Json::Value& element : media)
            urls.push_back(element.isString() ? element.asString() : std::string());
    return urls;
}

void RemoveThemeMedia(const std::wstring& folder)
{
    // Without a private folder nothing is removed.
    if (folder.empty())
        return;
    const std::wstring prefix = MediaFilePrefix();
    for (const std::wstring& name : platform::ListFolder(folder))
        if (name.rfind(prefix, 0) == 0)
            platform::RemoveFile(folder + name);
}

void LoadInstallerTheme(const std::wstring& serviceBase, const std::atomic<bool>* stop)
{
    LoadInstallerTheme(serviceBase, InstallerThemeInfo::Get(), stop);
}

void LoadInstallerTheme(const std::wstring& serviceBase, InstallerThemeInfo& theme,
                        const std::atomic<bool>* stop)
{
    auto stopped = [stop] {
        return stop != nullptr && stop->load();
    };
    // Pictures of an earlier run are never shown again.
    const std::wstring privateFolder = PrivateTempFolder();
    RemoveThemeMedia(privateFolder);
    std::string body = RequestInstallerTheme(serviceBase, stop);
    // Only a single retry, and only when nothing arrived and no stop was requested.
    if (body.empty() && !stopped())
        body = RequestInstallerTheme(serviceBase, stop);
    if (body.empty() || stopped())
        return;
    const auto urls = ApplyThemeReply(body, theme);
    // An unusable reply, or one with no media, downloads nothing.
    if (!urls || urls->empty())
        return;
    const std::string folder = ToNarrow(privateFolder, platform::kCodePageUtf8);
    // A folder path that could not be converted ends the work.
    if (folder.empty())
        return;
    for (std::size_t i = 0; i < urls->size() && !stopped(); ++i) {
        const std::string& url = (*urls)[i];
        if (url.empty())
            continue;
        // For index 2 with ".png" the path is the folder, the product id, "_2.png". It starts with
        // MediaFilePrefix, so the next run's RemoveThemeMedia deletes it.
        const std::string localPath = folder + std::to_string(kThemeProductId) + "_" +
                                      std::to_string(i) + MediaExtension(url);
        platform::RemoveFile(ToWide(localPath, platform::kCodePageUtf8));
        if (DownloadThemeMedia(url, localPath, stop) == 1)
            theme.mediaFiles.push_back(localPath);
    }
}
