/*
 * Turns a JSON batch into the collector's form body and posts it. Gzip deflates the whole text in
 * one Z_FINISH pass with a gzip wrapper. Base64 turns the compressed bytes into text, UrlEncode
 * escapes that text for a form field, and EncodeBody joins the result as "data_list=…&gzip=1".
 * Send builds that body, merges the per-call headers over the stored ones and hands everything to
 * HttpConnection::Post. A failed compression stops Send before any request is made.
 */
#include "analytics/CollectorSender.h"

#include "analytics/HttpConnection.h"
#include "analytics/PropertySet.h"

#include <zlib.h>

namespace usage_analytics {

std::optional<std::string> CollectorSender::Gzip(const std::string& data)
{
    z_stream stream{};
    // Adding 16 to the largest window size (15) makes zlib write a gzip header and trailer instead
    // of a raw zlib stream; level 9 is the strongest compression.
    constexpr int kGzipWindowBits = 15 + 16;
    constexpr int kMemoryLevel = 8;
    if (deflateInit2(&stream, 9, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        ReportError("deflateInit2 failed while compressing.");
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string compressed;
    int result = Z_OK;
    // With Z_FINISH and all input given at once, deflate returns Z_OK while output is still
    // pending, so each pass drains up to 32768 bytes and the loop repeats; Z_STREAM_END ends it,
    // and any other code leaves the loop as a failure.
    do {
        char chunk[32768];
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = deflate(&stream, Z_FINISH);
        compressed.append(chunk, sizeof chunk - stream.avail_out);
    } while (result == Z_OK);
    // The message text is copied out before deflateEnd releases the stream's state.
    const std::string message = stream.msg ? stream.msg : "";
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        ReportError("Exception during zlib compression: (" + std::to_string(result) + ") " +
                    message);
        return std::nullopt;
    }
    return compressed;
}

std::string CollectorSender::Base64(const std::string& bytes)
{
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned group = (static_cast<unsigned char>(bytes[i]) << 16) |
                               (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                               static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(kAlphabet[(group >> 6) & 63]);
        out.push_back(kAlphabet[group & 63]);
    }
    // One or two bytes remain here. For "Ma" the group is 0x4D6100, whose indices 19, 22 and 4
    // give "TWE", then one '='; a single leftover byte gets two '=' pads instead.
    if (i < bytes.size()) {
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string CollectorSender::UrlEncode(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only the RFC 3986 unreserved characters pass through; every other byte, including
        // Base64's '+', '/' and '=', becomes %XX in upper-case hex, so '/' turns into "%2F".
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

std::optional<std::string> CollectorSender::EncodeBody(const std::string& batchJson)
{
    // Gzip has already reported its failure, so the caller only sees the empty result.
    const auto compressed = Gzip(batchJson);
    if (!compressed)
        return std::nullopt;
    return "data_list=" + UrlEncode(Base64(*compressed)) + "&gzip=1";
}

bool CollectorSender::Send(const std::string& batchJson,
                           const std::map<std::string, std::string>& extraHeaders)
{
    const auto body = EncodeBody(batchJson);
    if (!body)
        return false;
    // Per-call headers replace stored ones of the same name.
    std::map<std::string, std::string> headers = m_Headers;
    for (const auto& [name, value] : extraHeaders)
        headers[name] = value;
    // An empty content type makes Post add no Content-Type header of its own.
    const HttpResponse response = HttpConnection::Post(m_ServerUrl, "", *body, headers);
    // Only 200 counts as success. A transfer failure (status -1) and every other status are
    // reported with the response body, which holds either the transfer error's text or the
    // server's reply.
    if (response.status == 200)
        return true;
    ReportError("UsageAnalytics SDK send failed: " + response.body);
    return false;
}

} // namespace usage_analytics
