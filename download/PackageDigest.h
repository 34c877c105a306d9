#pragma once

#include "platform/Crypto.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What makes a package trustworthy before it runs: its SHA-256 digest, computed while the bytes
// arrive, compared with a digest the configuration or the server gave; and optionally an Ed25519
// signature of that digest by the maker's key.
namespace package_digest {

using Digest = std::array<std::uint8_t, 32>;

// A running SHA-256. Value() leaves the running hash as it is, so hashing can go on after a look
// at the digest so far.
class Sha256 {
public:
    void Reset();
    void Update(const void* data, std::size_t size);
    Digest Value() const;
    std::uint64_t BytesHashed() const { return m_Bytes; }

private:
    platform::crypto::Sha256 m_Hash;
    std::uint64_t m_Bytes = 0;
};

// Hashes bytes on a thread of its own while the caller goes on receiving more: Feed copies the
// bytes into blocks that the thread hashes in order (at most a few blocks wait; Feed waits when
// they are all taken), Finish waits until every byte fed is hashed. `hash` belongs to the worker
// between construction and Finish.
class HashingWorker {
public:
    explicit HashingWorker(Sha256& hash);
    ~HashingWorker(); // finishes
    HashingWorker(const HashingWorker&) = delete;
    HashingWorker& operator=(const HashingWorker&) = delete;

    void Feed(const char* data, std::size_t size);
    void Finish();

private:
    void Run();

    struct Shared;
    std::unique_ptr<Shared> m_Shared;
    std::vector<char> m_Block; // being filled by the caller
};

// Hashes the first `length` bytes of the file into `hash` (after a Reset); false when the file
// can't be read that far. Reads in large blocks; `cancelled` (may be null) is asked between them.
bool HashFile(const std::wstring& path, std::uint64_t length, Sha256& hash,
              const std::atomic<bool>* cancelled = nullptr);
// The digest of a whole file, or none when it can't be read.
std::optional<Digest> DigestOfFile(const std::wstring& path);

// 64 hexadecimal digits, either case, blanks around allowed.
std::optional<Digest> ParseHex(std::wstring_view text);
std::string Hex(const Digest& digest);
std::wstring WideHex(const Digest& digest);

// The SHA-256 of a reply's "Repr-Digest" header ("sha-256=:BASE64:", among other algorithms
// separated by commas) or, when that has none, of its legacy "Digest" header ("SHA-256=BASE64").
std::optional<Digest> FromReplyHeaders(std::string_view reprDigest, std::string_view digest);

// Whether `signature` (64 bytes, raw or as Base64 text) is the Ed25519 signature of the 32 bytes
// of `digest` by `publicKey` (32 bytes as 64 hexadecimal digits).
bool SignatureIsValid(std::string_view publicKeyHex, const Digest& digest,
                      std::string_view signature);

} // namespace package_digest
