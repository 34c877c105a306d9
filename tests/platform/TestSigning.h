#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// What a publisher does to a package, for the tests: digests, Base64 and Ed25519 signatures made
// apart from the installer's own code (OpenSSL on Linux, libgcrypt on Windows).
namespace test {

std::array<std::uint8_t, 32> Sha256(const std::string& bytes);
std::string Base64(const std::string& bytes);

// An Ed25519 key pair made for the test.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    std::array<std::uint8_t, 32> PublicKey() const;
    std::string Sign(const std::string& message) const; // 64 bytes

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

} // namespace test
