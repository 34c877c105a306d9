#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// The few cryptographic primitives the installer needs, over what the system offers: SHA-256
// for package digests, MD5 for the theme service's request signature, and Ed25519 to check a
// maker's signature.
namespace platform::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Md5Digest = std::array<std::uint8_t, 16>;

// A running SHA-256. Value() leaves the running hash as it is, so hashing can go on after a
// look at the digest so far.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Reset();
    void Update(const void* data, std::size_t size);
    Sha256Digest Value() const;

private:
    struct State;
    std::unique_ptr<State> m_State;
};

Md5Digest Md5(const void* data, std::size_t size);

// Whether `signature` (64 bytes) is the signature of `message` by the Ed25519 `publicKey` (32
// bytes). False for keys and signatures of any other length.
bool VerifyEd25519(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature);

} // namespace platform::crypto
