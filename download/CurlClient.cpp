#include "download/CurlClient.h"

#include "download/CDownloader.h"
#include "download/KeptDownloads.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/UrlDownload.h"
#include "util/CurlEasy.h"
#include "util/Log.h"
#include "util/TextConversion.h"

#include <cstdio>
#include <ctime>
#include <curl/curl.h>
#include <memory>
#include <vector>

namespace {

constexpr long kConnectTimeoutSeconds = 60;
constexpr long kTransferBufferBytes = 512L * 1024;
constexpr std::size_t kFileBufferBytes = 1 << 20;
constexpr long kRangeNotSatisfiable = 416;
constexpr long kWholeFile = 200;
constexpr std::size_t kMaxSignatureBytes = 4096;
constexpr long kSignatureTimeoutSeconds = 60;
constexpr std::size_t kMaxRecordBytes = std::size_t{64} * 1024;
constexpr std::string_view kRecordHeader = "Pelinora unfinished download 1";

std::wstring ErrorText(int code)
{
    return ToWide(curl_easy_strerror(static_cast<CURLcode>(code)), platform::kCodePageSystem);
}

int TransferInfo(void* owner, curl_off_t downloadTotal, curl_off_t downloadedNow,
                 curl_off_t uploadTotal, curl_off_t uploadedNow)
{
    return CurlClient::ProgressCallback(owner, downloadTotal, downloadedNow, uploadTotal,
                                        uploadedNow);
}

// A header of the last reply that the handle received, or empty.
std::string ReplyHeader(CURL* handle, const char* name)
{
    curl_header* header = nullptr;
    if (curl_easy_header(handle, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header)
        return {};
    return header->value;
}

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Collects a reply of at most kMaxSignatureBytes; a longer one fails the request.
std::size_t AppendSmall(char* data, std::size_t size, std::size_t count, void* text)
{
    auto* collected = static_cast<std::string*>(text);
    if (collected->size() + size * count > kMaxSignatureBytes)
        return 0;
    collected->append(data, size * count);
    return size * count;
}

} // namespace

CurlClient::CurlClient(std::wstring url, std::wstring destination, ProgressFunction progress,
                       void* owner)
    : m_Url(std::move(url))
    , m_Destination(std::move(destination))
    , m_Owner(owner)
    , m_Progress(std::move(progress))
    , m_PartPath(m_Destination + L".part")
{
}

CurlClient::~CurlClient()
{
    if (!m_KeepPart)
        platform::RemoveFile(PartFilePath());
    m_Cancelled = true;
}

void CurlClient::KeepPartFile(std::wstring path)
{
    m_PartPath = std::move(path);
    m_KeepPart = true;
    m_RecordRead = false;
    m_PartRecord.reset();
    m_Hash.Reset();
}

void CurlClient::SetUrl(std::wstring url)
{
    if (url == m_Url)
        return;
    m_Url = std::move(url);
    ForgetProbe();
}

int CurlClient::Start()
{
    LogLine(L"start download");
    const std::wstring partPath = PartFilePath();
    const std::string url =
        ToNarrow(m_Url, IsLocalFile() ? platform::kCodePageSystem : platform::kCodePageUtf8);

    if (m_EffectiveUrl.empty() || m_TotalLength < 0) {
        const curl_easy::Handle probeHandle = Head(url);
        CURL* probe = probeHandle.get();
        m_EffectiveUrl = GetEffectiveUrl(probe);
        m_TotalLength = GetDownloadFileLength(probe);
        m_Validator = probe ? ReplyHeader(probe, "ETag") : std::string();
        if (probe && m_Validator.empty())
            m_Validator = ReplyHeader(probe, "Last-Modified");
        m_AnnouncedDigest =
            probe ? package_digest::FromReplyHeaders(ReplyHeader(probe, "Repr-Digest"),
                                                     ReplyHeader(probe, "Digest"))
                  : std::nullopt;
    }
    if (m_TotalLength >= 0)
        MatchPartToProbe();

    // A probe that stalled is a stalled attempt, not a server that keeps the size to itself.
    int result = m_TotalLength >= 0                          ? Transfer(partPath)
                 : m_ProbeResult == CURLE_OPERATION_TIMEDOUT ? CURLE_OPERATION_TIMEDOUT
                                                             : kSizeUnknown;
    // The probe said how long the file is: a part file of another length is not the file (a
    // server that sent less than it announced, or a resumed part that belongs to another
    // version). It is discarded, and the next attempt probes again.
    if (result == CURLE_OK && m_TotalLength >= 0 &&
        platform::FileSize(partPath) != static_cast<std::uint64_t>(m_TotalLength)) {
        LogLine(L"part file length differs from the announced %lld bytes",
                static_cast<long long>(m_TotalLength));
        DiscardPart();
        ForgetProbe();
        result = CURLE_PARTIAL_FILE;
    }
    if (result == CURLE_OK)
        result = Verify(partPath);

    LogLine(L"error:%d:%ls", result, ErrorText(result).c_str());
    if (result == CURLE_OK) {
        platform::RemoveFile(m_Destination);
        // A kept part file may lie on another volume than the destination.
        if (!platform::RenameFile(partPath, m_Destination) &&
            !(platform::CopyFileReplacing(partPath, m_Destination) &&
              platform::RemoveFile(partPath))) {
            platform::RemoveFile(m_Destination);
            result = CURLE_WRITE_ERROR;
        } else {
            platform::RemoveFile(kept_downloads::RecordPathFor(partPath));
            m_PartRecord.reset();
            m_Hash.Reset();
        }
    }
    LogLine(L"end download");
    return result;
}

void CurlClient::MatchPartToProbe()
{
    const PartRecord probe{ToNarrow(m_Url, platform::kCodePageUtf8),
                           static_cast<std::int64_t>(m_TotalLength), m_Validator};
    if (!m_RecordRead) {
        m_RecordRead = true;
        if (m_KeepPart)
            m_PartRecord = ReadRecord();
    }
    const std::uint64_t present = platform::FileSize(m_PartPath).value_or(0);
    if (present > 0) {
        // A part file of ours whose record went missing can't be vouched for either.
        if (m_PartRecord ? !m_PartRecord->SameFile(probe) : m_KeepPart) {
            LogLine(L"the unfinished download is of another version of the file: starting over");
            DiscardPart();
        } else if (m_KeepPart && m_Hash.BytesHashed() == 0) {
            LogLine(L"continuing an unfinished download at %llu bytes",
                    static_cast<unsigned long long>(present));
        }
    }
    m_PartRecord = probe;
    if (m_KeepPart)
        WriteRecord();
}

void CurlClient::DiscardPart()
{
    platform::RemoveFile(m_PartPath);
    if (m_KeepPart)
        platform::RemoveFile(kept_downloads::RecordPathFor(m_PartPath));
    m_PartRecord.reset();
    m_Hash.Reset();
}

void CurlClient::WriteRecord() const
{
    // Addresses and validators never hold line breaks (libcurl and HTTP refuse them), so a line
    // each is unambiguous; one that did would make the record unreadable, which only means
    // starting over.
    const std::string text = std::string(kRecordHeader) + "\n" + m_PartRecord->url + "\n" +
                             std::to_string(m_PartRecord->length) + "\n" + m_PartRecord->validator +
                             "\n";
    platform::WriteFileAtomically(kept_downloads::RecordPathFor(m_PartPath), text);
}

std::optional<CurlClient::PartRecord> CurlClient::ReadRecord() const
{
    const auto text =
        platform::ReadFileBytes(kept_downloads::RecordPathFor(m_PartPath), kMaxRecordBytes);
    if (!text)
        return std::nullopt;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text->substr(start, end - start));
    if (start != text->size() || lines.size() != 4 || lines[0] != kRecordHeader)
        return std::nullopt;
    PartRecord record{lines[1], -1, lines[3]};
    try {
        std::size_t used = 0;
        record.length = std::stoll(lines[2], &used);
        if (used != lines[2].size() || record.length < 0)
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return record;
}

std::optional<package_digest::Digest> CurlClient::WantedDigest() const
{
    return m_ExpectedDigest ? m_ExpectedDigest : m_AnnouncedDigest;
}

int CurlClient::Verify(const std::wstring& partPath)
{
    if (!HashNeeded())
        return CURLE_OK;
    const auto length = static_cast<std::uint64_t>(m_TotalLength);
    if (m_Hash.BytesHashed() != length &&
        !package_digest::HashFile(partPath, length, m_Hash, &m_Cancelled)) {
        m_Hash.Reset();
        return CURLE_READ_ERROR;
    }
    const package_digest::Digest digest = m_Hash.Value();
    const auto wanted = WantedDigest();
    std::optional<std::string> signature;
    if (!m_SignatureKey.empty() && (!wanted || digest == *wanted))
        signature = FetchSignature();
    const int distrust = DigestDistrust(digest, wanted, m_SignatureKey, signature);
    // A signature that could not be fetched leaves the complete file for the next attempt.
    if (distrust == 0 || distrust == CDownloader::kSignatureMissing)
        return distrust;
    DiscardPart();
    ForgetProbe();
    return distrust;
}

std::optional<std::string> CurlClient::FetchSignature() const
{
    const curl_easy::Handle request = curl_easy::MakeHandle();
    if (!request)
        return std::nullopt;
    const std::string url = ToNarrow(m_Url, platform::kCodePageUtf8) + ".sig";
    std::string body;
    CURL* handle = request.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendSmall);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kSignatureTimeoutSeconds);
    SetSharedOptions(handle, url);
    const CURLcode code = curl_easy::Perform(handle);
    if (code != CURLE_OK) {
        LogLine(L"signature request: error:%d:%ls", code, ErrorText(code).c_str());
        return std::nullopt;
    }
    return body;
}

std::size_t CurlClient::WriteAndHash(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* client = static_cast<CurlClient*>(self);
    const std::size_t written = std::fwrite(data, size, count, client->m_PartFile) * size;
    if (client->m_Hasher)
        client->m_Hasher->Feed(data, written);
    return written;
}

int CurlClient::Transfer(const std::wstring& partPath)
{
    const auto present = platform::FileSize(partPath);
    m_BytesPresent = present ? static_cast<std::int64_t>(*present) : 0;
    const auto total = static_cast<std::int64_t>(m_TotalLength);
    // Without a validator for If-Range, a server would append the rest of a file that may have
    // changed meanwhile to the old start; a part file longer than the file is not this file at
    // all. Both start over. A part file that holds the whole file is complete.
    if ((m_BytesPresent > 0 && m_Validator.empty()) ||
        (m_TotalLength >= 0 && m_BytesPresent > total)) {
        platform::RemoveFile(partPath);
        m_BytesPresent = 0;
    }
    // The bytes already there are hashed once (a part file of an earlier run, or one that a failed
    // write left shorter than what was hashed); from then on bytes are hashed as they arrive.
    m_Hashing = HashNeeded();
    if (m_Hashing && m_Hash.BytesHashed() != static_cast<std::uint64_t>(m_BytesPresent) &&
        !package_digest::HashFile(partPath, static_cast<std::uint64_t>(m_BytesPresent), m_Hash,
                                  &m_Cancelled)) {
        if (m_Cancelled)
            return CURLE_ABORTED_BY_CALLBACK;
        platform::RemoveFile(partPath);
        m_Hash.Reset();
        m_BytesPresent = 0;
    }
    if (!m_Hashing)
        m_Hash.Reset(); // stale from here on; hashed from the file when needed again
    if (m_TotalLength > 0 && m_BytesPresent == total)
        return CURLE_OK;

    const curl_easy::Handle transfer = curl_easy::MakeHandle();
    if (!transfer)
        return kNoTransferHandle;
    std::unique_ptr<std::FILE, FileClose> file(platform::OpenFile(partPath, "ab+"));
    if (!file)
        return kPartFileUnavailable;
    std::setvbuf(file.get(), nullptr, _IOFBF, kFileBufferBytes);
    m_Transfer = transfer.get();

    CURL* handle = transfer.get();
    curl_easy::HeaderList headers =
        curl_easy::MakeHeaders({"Connection: keep-alive", "Accept-Encoding: gzip, deflate"});
    const bool resuming = m_BytesPresent > 0;
    if (resuming && !m_Validator.empty())
        curl_easy::AddHeader(headers, "If-Range: " + m_Validator);

    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, 10L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, 10L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 0L);
    int optionResults = 0;
    optionResults |= curl_easy_setopt(handle, CURLOPT_URL, m_EffectiveUrl.c_str());
    optionResults |= curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    m_PartFile = file.get();
    optionResults |= curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlClient::WriteAndHash);
    optionResults |= curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    optionResults |= curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    optionResults |= curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &TransferInfo);
    optionResults |= curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    optionResults |= curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    optionResults |= curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    SetSharedOptions(handle, m_EffectiveUrl);
    // Larger reads for throughput; no change in behaviour.
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kTransferBufferBytes);
    if (resuming)
        optionResults |= curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE,
                                          static_cast<curl_off_t>(m_BytesPresent));

    int result = optionResults;
    if (result == CURLE_OK) {
        // The bytes are hashed on another thread while more arrive: the transfer does not wait
        // for the hash.
        std::optional<package_digest::HashingWorker> hasher;
        if (m_Hashing)
            m_Hasher = &hasher.emplace(m_Hash);
        result = curl_easy::Perform(handle);
        if (std::fflush(file.get()) != 0 && result == CURLE_OK)
            result = CURLE_WRITE_ERROR;
        if (hasher)
            hasher->Finish();
        m_Hasher = nullptr;
    }

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    m_Transfer = nullptr;
    m_PartFile = nullptr;
    // libcurl takes a 416 on a resumed GET for "already complete" and succeeds: the part file
    // would be put in place however short it is.
    if (resuming && result == CURLE_OK && status == kRangeNotSatisfiable)
        result = CURLE_HTTP_RETURNED_ERROR;
    // A whole file in answer to a range (the If-Range validator no longer matched) that libcurl
    // took for "already complete" because it is as long as the part: nothing was appended, and
    // the part belongs to another version of the file.
    if (resuming && result == CURLE_OK && status == kWholeFile)
        result = CURLE_RANGE_ERROR;
    file.reset();
    // The server can't continue this part file (it ignored the range, the range is past its
    // end, or the file changed since the probe): start over from byte 0 next time, probing
    // again.
    if (resuming && (result == CURLE_RANGE_ERROR ||
                     (result == CURLE_HTTP_RETURNED_ERROR && status == kRangeNotSatisfiable))) {
        DiscardPart();
        ForgetProbe();
    }
    return result;
}

bool CurlClient::IsLocalFile() const
{
    return m_Url.rfind(L"file:///", 0) == 0;
}

void CurlClient::SetSharedOptions(CURL* handle, const std::string& url) const
{
    // The configured address may be a local file; nothing a server answers may lead to one.
    curl_easy::ApplyNetworkSettings(handle, url,
                                    IsLocalFile() ? curl_easy::Schemes::WebAndLocalFiles
                                                  : curl_easy::Schemes::Web);
    // Verified peers. No limit on the whole transfer (a large file on a slow line takes its
    // time), but one on a transfer that no longer moves: a server that accepted and went quiet, or
    // stopped in the middle of the body.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, platform::kStallBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_StallSeconds));
}

void CurlClient::ForgetProbe()
{
    m_EffectiveUrl.clear();
    m_TotalLength = -1.0;
    m_Validator.clear();
    m_AnnouncedDigest.reset();
}

curl_easy::Handle CurlClient::Head(const std::string& url)
{
    curl_easy::Handle probe = curl_easy::MakeHandle();
    CURL* handle = probe.get();
    int code = CURLE_OK;
    if (handle) {
        code |= curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        code |= curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        code |= curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        code |= curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &curl_easy::Discard);
        code |= curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        SetSharedOptions(handle, url);
        if (code == CURLE_OK) {
            code = curl_easy::Perform(handle);
            if (code != CURLE_OK)
                LogRaw(L"error:%d:%ls", code, ErrorText(code).c_str());
        }
    }
    LogLine(L"error:%d:%ls", code, ErrorText(code).c_str());
    m_ProbeResult = code;
    return probe;
}

std::string CurlClient::GetEffectiveUrl(CURL* handle)
{
    char* url = nullptr;
    if (!handle || curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url)
        return {};
    return url;
}

double CurlClient::GetDownloadFileLength(CURL* handle)
{
    curl_off_t length = -1;
    const int code = handle ? curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length)
                            : CURLE_BAD_FUNCTION_ARGUMENT;
    LogLine(L"error:%d:%ls", code, ErrorText(code).c_str());
    return code == CURLE_OK ? static_cast<double>(length) : -1.0;
}

int CurlClient::ProgressCallback(void* owner, std::int64_t downloadTotal,
                                 std::int64_t downloadedNow, std::int64_t, std::int64_t)
{
    auto* self = static_cast<CurlClient*>(owner);
    if (self->m_Cancelled)
        return 1;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    if (now - self->m_LastReportTime < 1)
        return 0;
    self->m_LastReportTime = now;

    curl_off_t speed = 0;
    if (!self->m_Transfer ||
        curl_easy_getinfo(self->m_Transfer, CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK)
        speed = 0;
    double percent = 0.0;
    if (self->m_TotalLength > 0)
        percent =
            static_cast<double>(self->m_BytesPresent + downloadedNow) / self->m_TotalLength * 100.0;
    else if (downloadTotal != 0)
        percent = static_cast<double>(downloadedNow) * 100.0 / static_cast<double>(downloadTotal);

    if (self->m_Progress)
        self->m_Progress(self->m_Owner, static_cast<double>(speed), 0.0, percent);
    if (downloadTotal != 0) {
        constexpr std::int64_t kMiB = 1048576;
        LogRaw(L" %dM %dM   progress:%f%%  speed:%f \n", static_cast<int>(downloadedNow / kMiB),
               static_cast<int>(downloadTotal / kMiB),
               static_cast<double>(static_cast<float>(percent)),
               static_cast<double>(static_cast<float>(static_cast<double>(speed) / 1024.0)));
    }
    return 0;
}
