/*
 * Downloads a URL into a file with libcurl. The data goes first to `path` plus ".download` and is
 * renamed into place only on success. DownloadUrlToFile configures the handle (protocols,
 * redirects, proxy, TLS trust and stall limits) and streams the body to the partial file through
 * WriteToFile. It reports progress and polls for cancellation through OnTransferInfo, using a
 * Transfer kept on its stack. A failed close, or a size that differs from the announced length,
 * turns success into a failure. ResultOf then maps the libcurl code and HTTP status onto
 * kDownload* results, and every failure removes the partial file.
 */
#include "platform/UrlDownload.h"

#include "platform/FileSystem.h"
#include "platform/linux/NativeText.h"
#include "platform/NetworkProxy.h"
#include "platform/TlsTrust.h"
#include "platform/Utf8.h"

#include <cstdio>
#include <curl/curl.h>
#include <memory>

namespace platform {

namespace {

// Points at the caller's callbacks, which stay valid for the length of curl_easy_perform.
// lastReceived stops a progress call from repeating an unchanged byte count.
struct Transfer {
    const DownloadProgress* progress;
    const std::function<bool()>* cancelled;
    std::uint64_t lastReceived = 0;
};

// libcurl passes a size of 1, so the item count returned is the byte count it checks. A short
// write ends the transfer with a write error.
std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

// libcurl calls this for every chunk and also while idle: progress goes out only when bytes
// arrived, a cancellation is noticed either way.
int OnTransferInfo(void* context, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(context);
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which ResultOf reports
    // as kDownloadAborted.
    if (*transfer->cancelled && (*transfer->cancelled)())
        return 1;
    const auto now = static_cast<std::uint64_t>(received);
    if (now == transfer->lastReceived || !*transfer->progress)
        return 0;
    transfer->lastReceived = now;
    // total is 0 while the length is unknown. A progress callback that returns false aborts the
    // transfer just as a cancellation does.
    return (*transfer->progress)(now, static_cast<std::uint64_t>(total)) ? 0 : 1;
}

std::int32_t ResultOf(CURLcode code, long status)
{
    switch (code) {
    case CURLE_OK:
        return kDownloadOk;
    case CURLE_ABORTED_BY_CALLBACK:
        return kDownloadAborted;
    case CURLE_COULDNT_RESOLVE_HOST:
        return kDownloadResourceNotFound;
    case CURLE_COULDNT_CONNECT:
        return kDownloadCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return kDownloadTimedOut;
    case CURLE_FILE_COULDNT_READ_FILE:
        return kDownloadObjectNotFound;
    case CURLE_HTTP_RETURNED_ERROR:
        // HTTP errors reach this code only because CURLOPT_FAILONERROR is set. Status 404 means
        // the object is missing, and every other status counts as a plain failure.
        return status == 404 ? kDownloadObjectNotFound : kDownloadFailure;
    default:
        return kDownloadFailure;
    }
}

} // namespace

std::int32_t DownloadUrlToFile(const std::wstring& url, const std::wstring& path,
                               const DownloadProgress& progress,
                               const std::function<bool()>& cancelled, int stallSeconds)
{
    // For example, "/tmp/a.zip" is written as "/tmp/a.zip.download". Opening with "wb" truncates
    // any leftover file of that name.
    const std::wstring partial = path + L".download";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(linux_backend::ToNative(partial).c_str(), "wb"), &std::fclose);
    if (!file)
        return kDownloadFailure;
    std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle)
        return kDownloadFailure;
    // A prefix test, because rfind from position 0 only matches at the start. Local addresses keep
    // the path's native encoding, while web addresses are sent as UTF-8.
    const bool localFile = url.rfind(L"file:///", 0) == 0;
    const std::string narrowUrl = localFile ? linux_backend::ToNative(url) : EncodeUtf8(url);
    Transfer transfer{&progress, &cancelled};
    curl_easy_setopt(handle.get(), CURLOPT_URL, narrowUrl.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
    // A local file only when the address given names one; a server's redirects stay on the web.
    curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR,
                     localFile ? "http,https,file" : "http,https");
    curl_easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Makes an HTTP status of 400 or above end the transfer with CURLE_HTTP_RETURNED_ERROR instead
    // of saving the error page.
    curl_easy_setopt(handle.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, 60L);
    ApplyProxy(handle.get(), narrowUrl);
    ApplyTlsTrust(handle.get());
    // A transfer slower than kStallBytesPerSecond for stallSeconds in a row ends as a timeout,
    // which ResultOf reports as kDownloadTimedOut.
    curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
    curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallSeconds));
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, file.get());
    // libcurl calls the transfer-info callback only while progress is on. Without it, neither
    // progress nor cancellation would be seen.
    curl_easy_setopt(handle.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle.get(), CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
    curl_easy_setopt(handle.get(), CURLOPT_XFERINFODATA, &transfer);
    CURLcode code = curl_easy_perform(handle.get());
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_off_t announced = -1;
    curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // release() keeps the unique_ptr from closing the file a second time. A failed close counts as
    // a write error only if the transfer itself succeeded.
    if (std::fclose(file.release()) != 0 && code == CURLE_OK)
        code = CURLE_WRITE_ERROR;
    // A file of another length than the reply announced is not the file.
    const auto written = FileSize(partial);
    // announced is -1 when the reply gave no length, and then the check is skipped. If 1000 bytes
    // were announced but 990 were written, the result becomes CURLE_PARTIAL_FILE.
    if (code == CURLE_OK && announced >= 0 &&
        (!written || *written != static_cast<std::uint64_t>(announced)))
        code = CURLE_PARTIAL_FILE;
    const std::int32_t result = ResultOf(code, status);
    // A failed rename also removes the partial file and reports kDownloadFailure.
    if (result != kDownloadOk || !RenameFile(partial, path)) {
        RemoveFile(partial);
        return result != kDownloadOk ? result : kDownloadFailure;
    }
    return kDownloadOk;
}

} // namespace platform
