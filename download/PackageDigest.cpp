/*
 * Computes and checks package digests. Sha256 wraps the platform hash and counts the bytes it
 * takes in. HashingWorker moves hashing to a second thread fed through a bounded queue of 256 KiB
 * blocks, and HashFile and DigestOfFile hash files in 1 MiB reads. The parsers turn hex text,
 * reply headers and Base64 signatures into fixed-size byte arrays and reject any other length.
 * SignatureIsValid passes the decoded key, digest and signature to the platform's Ed25519 check.
 */
#include "download/PackageDigest.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace package_digest {

namespace {

constexpr std::size_t kReadBlock = 1 << 20;
constexpr std::size_t kSignatureBytes = 64;
constexpr std::size_t kPublicKeyBytes = 32;

// Lets a unique_ptr close the FILE on every return path of HashFile.
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Gives the value of one hex digit in either case, or -1 for any other character, which makes
// ParseHex reject the text.
int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

template <typename Char>
std::basic_string_view<Char> Trimmed(std::basic_string_view<Char> text)
{
    // Leading blanks are spaces and tabs; trailing ones also include CR and LF, so a line read
    // from a file loses its line end.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Strict Base64 (the standard alphabet, padding optional); none for anything else.
std::optional<std::string> DecodeBase64(std::string_view text)
{
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    // One leftover character holds only 6 bits, never a whole byte, so such a length can't be
    // Base64; 2 or 3 leftover characters give 1 or 2 bytes.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::size_t value = kAlphabet.find(c);
        if (value == std::string_view::npos)
            return std::nullopt;
        // Bits gather six at a time, and a byte leaves whenever 8 are ready: "TWE" gives 18 bits,
        // that is two bytes, with 2 bits left over and dropped.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

std::optional<Digest> DigestFromBytes(const std::optional<std::string>& bytes)
{
    // Only exactly 32 decoded bytes make a digest; a failed decode or any other length gives none.
    if (!bytes || bytes->size() != Digest().size())
        return std::nullopt;
    Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<std::uint8_t>((*bytes)[i]);
    return digest;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The value given for `algorithm` in a list "alg=value, alg=value" (values of a structured
// field may carry parameters after ';', which are dropped).
std::optional<std::string_view> Member(std::string_view list, std::string_view algorithm)
{
    // Members are split at commas and trimmed, and one without '=' or for another algorithm is
    // skipped. The first match wins, so "md5=x, SHA-256=abc;q=1" gives "abc".
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view member = Trimmed(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        const std::size_t equals = member.find('=');
        if (equals == std::string_view::npos)
            continue;
        if (!EqualsNoCase(Trimmed(member.substr(0, equals)), algorithm))
            continue;
        std::string_view value = Trimmed(member.substr(equals + 1));
        return Trimmed(value.substr(0, value.find(';')));
    }
    return std::nullopt;
}

} // namespace

void Sha256::Reset()
{
    m_Hash.Reset();
    m_Bytes = 0;
}

void Sha256::Update(const void* data, std::size_t size)
{
    m_Hash.Update(data, size);
    // HashFile reads this count to know how far it has got, so it must grow with every Update and
    // restart at Reset.
    m_Bytes += size;
}

Digest Sha256::Value() const
{
    return m_Hash.Value();
}

namespace {

constexpr std::size_t kHashBlock = 256 << 10;
constexpr std::size_t kWaitingBlocks = 16;

} // namespace

// State shared by the caller's thread and the hashing thread; only the hashing thread touches hash
// until Finish joins it.
struct HashingWorker::Shared {
    explicit Shared(Sha256& target)
        : hash(target)
    {
    }
    Sha256& hash;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<char>> waiting; // guarded by mutex
    std::vector<std::vector<char>> spare;  // emptied blocks for reuse; guarded by mutex
    bool finishing = false;                // guarded by mutex
    std::thread thread;
};

HashingWorker::HashingWorker(Sha256& hash)
    : m_Shared(std::make_unique<Shared>(hash))
{
    m_Block.reserve(kHashBlock);
    m_Shared->thread = std::thread([this] { Run(); });
}

HashingWorker::~HashingWorker()
{
    Finish();
}

void HashingWorker::Feed(const char* data, std::size_t size)
{
    while (size > 0) {
        // Fills the current block. Only a full 256 KiB block is queued; a partial one stays in
        // m_Block for the next Feed or for Finish.
        const std::size_t taken = std::min(size, kHashBlock - m_Block.size());
        m_Block.insert(m_Block.end(), data, data + taken);
        data += taken;
        size -= taken;
        if (m_Block.size() < kHashBlock)
            return;
        std::unique_lock lock(m_Shared->mutex);
        // With 16 blocks waiting, the caller blocks until the hasher takes one, so the queue never
        // holds more than 4 MiB.
        m_Shared->changed.wait(lock, [this] { return m_Shared->waiting.size() < kWaitingBlocks; });
        m_Shared->waiting.push_back(std::move(m_Block));
        // An emptied block from the hasher is reused when one is spare, which saves a fresh 256
        // KiB allocation.
        if (m_Shared->spare.empty()) {
            m_Block = std::vector<char>();
            m_Block.reserve(kHashBlock);
        } else {
            m_Block = std::move(m_Shared->spare.back());
            m_Shared->spare.pop_back();
        }
        m_Shared->changed.notify_all();
    }
}

void HashingWorker::Finish()
{
    // A second Finish, such as the destructor's after an explicit one, finds the thread already
    // joined and returns.
    if (!m_Shared->thread.joinable())
        return;
    {
        std::lock_guard lock(m_Shared->mutex);
        // The last partial block is queued under the same lock that sets finishing, so the hasher
        // can't see the end before it sees that block.
        if (!m_Block.empty())
            m_Shared->waiting.push_back(std::move(m_Block));
        m_Block.clear();
        m_Shared->finishing = true;
    }
    m_Shared->changed.notify_all();
    m_Shared->thread.join();
}

void HashingWorker::Run()
{
    for (;;) {
        std::vector<char> block;
        {
            std::unique_lock lock(m_Shared->mutex);
            m_Shared->changed.wait(
                lock, [this] { return !m_Shared->waiting.empty() || m_Shared->finishing; });
            // Waiting blocks are drained before finishing ends the loop, so every byte fed is
            // hashed.
            if (m_Shared->waiting.empty())
                return; // finishing, and everything is hashed
            block = std::move(m_Shared->waiting.front());
            m_Shared->waiting.pop_front();
        }
        m_Shared->changed.notify_all();
        // Hashes outside the lock, so the caller can keep queueing meanwhile.
        m_Shared->hash.Update(block.data(), block.size());
        block.clear();
        std::lock_guard lock(m_Shared->mutex);
        m_Shared->spare.push_back(std::move(block));
    }
}

bool HashFile(const std::wstring& path, std::uint64_t length, Sha256& hash,
              const std::atomic<bool>* cancelled)
{
    hash.Reset();
    // A zero length needs no file at all, so even a missing file gives true.
    if (length == 0)
        return true;
    std::unique_ptr<std::FILE, FileClose> file(platform::OpenFile(path, "rb"));
    if (!file)
        return false;
    std::vector<char> block(kReadBlock);
    while (hash.BytesHashed() < length) {
        if (cancelled && *cancelled)
            return false;
        const auto wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(kReadBlock, length - hash.BytesHashed()));
        const std::size_t read = std::fread(block.data(), 1, wanted, file.get());
        // A read that brings nothing before `length` bytes (end of file or an error) fails the
        // whole hash; a short read just loops on.
        if (read == 0)
            return false;
        hash.Update(block.data(), read);
    }
    return true;
}

std::optional<Digest> DigestOfFile(const std::wstring& path)
{
    const auto size = platform::FileSize(path);
    Sha256 hash;
    if (!size || !HashFile(path, *size, hash))
        return std::nullopt;
    return hash.Value();
}

std::optional<Digest> ParseHex(std::wstring_view text)
{
    text = Trimmed(text);
    Digest digest{};
    if (text.size() != digest.size() * 2)
        return std::nullopt;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return digest;
}

std::string Hex(const Digest& digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

std::wstring WideHex(const Digest& digest)
{
    const std::string hex = Hex(digest);
    return std::wstring(hex.begin(), hex.end());
}

std::optional<Digest> FromReplyHeaders(std::string_view reprDigest, std::string_view digest)
{
    // A byte sequence of a structured field is written between colons.
    if (const auto value = Member(reprDigest, "sha-256");
        value && value->size() >= 2 && value->front() == ':' && value->back() == ':')
        return DigestFromBytes(DecodeBase64(value->substr(1, value->size() - 2)));
    // The legacy header is tried only when Repr-Digest has no sha-256 member wrapped in colons,
    // and its value is plain Base64.
    if (const auto value = Member(digest, "sha-256"))
        return DigestFromBytes(DecodeBase64(*value));
    return std::nullopt;
}

bool SignatureIsValid(std::string_view publicKeyHex, const Digest& digest,
                      std::string_view signature)
{
    const std::wstring wideKey(publicKeyHex.begin(), publicKeyHex.end());
    // The key text must be 64 hex digits, the same 32-byte shape as a Digest, so ParseHex reads
    // it.
    const auto key = ParseHex(wideKey);
    static_assert(sizeof(Digest) == kPublicKeyBytes);
    if (!key)
        return false;
    std::string raw(signature);
    // A 64-byte string is taken as the raw signature; anything else must be trimmed Base64 that
    // decodes to exactly 64 bytes.
    if (raw.size() != kSignatureBytes) {
        const auto decoded = DecodeBase64(Trimmed(signature));
        if (!decoded || decoded->size() != kSignatureBytes)
            return false;
        raw = *decoded;
    }
    return platform::crypto::VerifyEd25519(
        *key, digest, std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
}

} // namespace package_digest
