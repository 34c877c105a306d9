/*
 * Hashes data and checks signatures through OpenSSL's EVP interface. Sha256 keeps one digest
 * context in a heap State; the constructor and Reset start it, and Update feeds it. Value finishes
 * a copy of that context, so the running hash can still be extended. Md5 hashes in one shot, and
 * VerifyEd25519 checks a 64-byte signature over a whole message against a raw 32-byte key.
 */
#include "platform/Crypto.h"

#include <openssl/evp.h>

namespace platform::crypto {

struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256()
    : m_State(std::make_unique<State>())
{
    Reset();
}

Sha256::~Sha256() = default;

void Sha256::Reset()
{
    EVP_DigestInit_ex(m_State->context, EVP_sha256(), nullptr);
}

void Sha256::Update(const void* data, std::size_t size)
{
    EVP_DigestUpdate(m_State->context, data, size);
}

// When the copy can't be made, the digest stays zero-filled.
Sha256Digest Sha256::Value() const
{
    Sha256Digest digest{};
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    unsigned int length = 0;
    if (copy != nullptr && EVP_MD_CTX_copy_ex(copy, m_State->context) == 1)
        EVP_DigestFinal_ex(copy, digest.data(), &length);
    EVP_MD_CTX_free(copy);
    return digest;
}

Md5Digest Md5(const void* data, std::size_t size)
{
    Md5Digest digest{};
    unsigned int length = 0;
    EVP_Digest(data, size, digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

bool VerifyEd25519(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature)
{
    // Ed25519 keys are 32 bytes and signatures 64; other sizes are rejected before OpenSSL is
    // asked.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    EVP_PKEY* key =
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size());
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, hence the null digest type, and is verified in one call
    // over the whole message; any step failing gives false.
    const bool valid = key != nullptr && context != nullptr &&
                       EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                       EVP_DigestVerify(context, signature.data(), signature.size(), message.data(),
                                        message.size()) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return valid;
}

} // namespace platform::crypto
