/*
 * Implements the publishing helpers the tests use. Base64 is written out by hand, while SHA-256
 * digests and Ed25519 key pairs come from libgcrypt on Windows and from OpenSSL elsewhere.
 * SigningKey keeps each library's key object behind Impl, so the header names neither library. The
 * constructor generates the pair, and PublicKey and Sign read it afterwards. Both branches produce
 * 32-byte digests and public keys.
 */
#include "platform/TestSigning.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <climits>
#include <cstring>
#include <gcrypt.h>
#else
#include <openssl/evp.h>
#include <openssl/sha.h>
#endif

namespace test {

std::string Base64(const std::string& bytes)
{
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Each step encodes three input bytes as four characters, and a short last group is padded
    // with '='. For the single byte 'M' (0x4D), the first six bits give 19 ('T'), the next six
    // give 16 ('Q'), and two pads follow, giving "TQ==". Empty input gives an empty string.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<std::uint8_t>(bytes[i + 2]);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return text;
}

#ifdef _WIN32

namespace {

void EnsureGcrypt()
{
    // The static local runs the setup once per process, even with tests on several threads.
    // gcry_check_version is called before libgcrypt's other functions, and initialization is
    // marked finished after secure memory is turned off.
    static const bool ready = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)ready;
}

// The bytes of a token's value, right-aligned in `size` bytes.
std::string TokenBytes(gcry_sexp_t list, const char* name, std::size_t size)
{
    gcry_sexp_t token = gcry_sexp_find_token(list, name, 0);
    std::size_t length = 0;
    const char* data = token ? gcry_sexp_nth_data(token, 1, &length) : nullptr;
    std::string bytes = data ? std::string(data, length) : std::string();
    gcry_sexp_release(token);
    // An Ed25519 point can come with a leading 0x40 byte that makes it one byte longer than asked,
    // and that byte is dropped. A shorter value gains leading zeros, so a 31-byte value gets one
    // zero in front. A missing token comes back as `size` zero bytes.
    if (bytes.size() == size + 1 && bytes[0] == 0x40)
        bytes.erase(0, 1); // a point in its prefixed form
    if (bytes.size() < size)
        bytes.insert(0, size - bytes.size(), '\0');
    return bytes;
}

} // namespace

std::array<std::uint8_t, 32> Sha256(const std::string& bytes)
{
    EnsureGcrypt();
    std::array<std::uint8_t, 32> digest{};
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), bytes.data(), bytes.size());
    return digest;
}

struct SigningKey::Impl {
    gcry_sexp_t pair = nullptr;
};

SigningKey::SigningKey()
    : m_Impl(std::make_unique<Impl>())
{
    EnsureGcrypt();
    gcry_sexp_t parameters = nullptr;
    // EXPECT records a failure on the running test without stopping construction.
    EXPECT_EQ(gcry_sexp_build(&parameters, nullptr, "(genkey (ecc (curve Ed25519) (flags eddsa)))"),
              0);
    EXPECT_EQ(gcry_pk_genkey(&m_Impl->pair, parameters), 0);
    gcry_sexp_release(parameters);
}

SigningKey::~SigningKey()
{
    gcry_sexp_release(m_Impl->pair);
}

std::array<std::uint8_t, 32> SigningKey::PublicKey() const
{
    gcry_sexp_t publicKey = gcry_sexp_find_token(m_Impl->pair, "public-key", 0);
    const std::string q = TokenBytes(publicKey, "q", 32);
    gcry_sexp_release(publicKey);
    std::array<std::uint8_t, 32> key{};
    std::memcpy(key.data(), q.data(), key.size());
    return key;
}

std::string SigningKey::Sign(const std::string& message) const
{
    gcry_sexp_t secretKey = gcry_sexp_find_token(m_Impl->pair, "private-key", 0);
    gcry_sexp_t data = nullptr;
    gcry_sexp_t signature = nullptr;
    // The whole message goes in with the eddsa flag and SHA-512 named, so libgcrypt does the
    // Ed25519 hashing itself; %b takes a length and then a pointer.
    EXPECT_EQ(gcry_sexp_build(&data, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                              static_cast<int>(message.size()), message.data()),
              0);
    EXPECT_EQ(gcry_pk_sign(&signature, data, secretKey), 0);
    // The signature is r followed by s, each brought to 32 bytes by TokenBytes.
    const std::string bytes = TokenBytes(signature, "r", 32) + TokenBytes(signature, "s", 32);
    gcry_sexp_release(signature);
    gcry_sexp_release(data);
    gcry_sexp_release(secretKey);
    return bytes;
}

#else

std::array<std::uint8_t, 32> Sha256(const std::string& bytes)
{
    std::array<std::uint8_t, 32> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

struct SigningKey::Impl {
    EVP_PKEY* key = nullptr;
};

SigningKey::SigningKey()
    : m_Impl(std::make_unique<Impl>())
{
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_keygen(context, &m_Impl->key);
    EVP_PKEY_CTX_free(context);
}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(m_Impl->key);
}

std::array<std::uint8_t, 32> SigningKey::PublicKey() const
{
    std::array<std::uint8_t, 32> key{};
    std::size_t length = key.size();
    // `length` carries the buffer size in and the written size out; an Ed25519 public key fills
    // the 32 bytes.
    EVP_PKEY_get_raw_public_key(m_Impl->key, key.data(), &length);
    return key;
}

std::string SigningKey::Sign(const std::string& message) const
{
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 goes through the one-shot EVP_DigestSign with no digest named, because the algorithm
    // hashes the message itself. `length` starts at 64 and receives the size written.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_Impl->key);
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(context);
    return signature;
}

#endif

} // namespace test
