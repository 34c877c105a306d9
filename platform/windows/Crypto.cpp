#include "platform/Crypto.h"

#include <windows.h>

#include <algorithm>
#include <bcrypt.h>
#include <climits>
#include <gcrypt.h>
#include <mutex>

// Digests through the system's CNG; Ed25519, which CNG lacks, through libgcrypt.
namespace platform::crypto {

namespace {

// The algorithm providers, opened once and shared: CNG lets any thread use a provider.
BCRYPT_ALG_HANDLE Provider(const wchar_t* algorithm)
{
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr, 0)))
        return nullptr;
    return provider;
}

BCRYPT_ALG_HANDLE Sha256Provider()
{
    static const BCRYPT_ALG_HANDLE provider = Provider(BCRYPT_SHA256_ALGORITHM);
    return provider;
}

BCRYPT_ALG_HANDLE Md5Provider()
{
    static const BCRYPT_ALG_HANDLE provider = Provider(BCRYPT_MD5_ALGORITHM);
    return provider;
}

void DestroyHash(BCRYPT_HASH_HANDLE& hash)
{
    if (hash != nullptr)
        BCryptDestroyHash(hash);
    hash = nullptr;
}

// Feeds `size` bytes in pieces that fit the interface's ULONG.
bool HashData(BCRYPT_HASH_HANDLE hash, const void* data, std::size_t size)
{
    auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
    while (size > 0) {
        const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, ULONG_MAX));
        if (!BCRYPT_SUCCESS(BCryptHashData(hash, bytes, piece, 0)))
            return false;
        bytes += piece;
        size -= piece;
    }
    return true;
}

} // namespace

// CNG keeps a hash's state in the object itself (no buffer of ours), so a null hash is one that
// could not be made; it digests to zeros.
struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State() { DestroyHash(hash); }
};

Sha256::Sha256()
    : m_State(std::make_unique<State>())
{
    Reset();
}

Sha256::~Sha256() = default;

void Sha256::Reset()
{
    DestroyHash(m_State->hash);
    if (const BCRYPT_ALG_HANDLE provider = Sha256Provider();
        provider == nullptr ||
        !BCRYPT_SUCCESS(BCryptCreateHash(provider, &m_State->hash, nullptr, 0, nullptr, 0, 0)))
        m_State->hash = nullptr;
}

void Sha256::Update(const void* data, std::size_t size)
{
    if (m_State->hash != nullptr && !HashData(m_State->hash, data, size))
        DestroyHash(m_State->hash); // a hash that missed bytes is no hash of them
}

Sha256Digest Sha256::Value() const
{
    Sha256Digest digest{};
    BCRYPT_HASH_HANDLE copy = nullptr;
    // Finishing ends a hash: a copy is finished, and the running one goes on.
    if (m_State->hash != nullptr &&
        BCRYPT_SUCCESS(BCryptDuplicateHash(m_State->hash, &copy, nullptr, 0, 0)) &&
        !BCRYPT_SUCCESS(BCryptFinishHash(copy, digest.data(), digest.size(), 0)))
        digest = {};
    DestroyHash(copy);
    return digest;
}

Md5Digest Md5(const void* data, std::size_t size)
{
    Md5Digest digest{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    const BCRYPT_ALG_HANDLE provider = Md5Provider();
    if (provider == nullptr ||
        !BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0)) ||
        !HashData(hash, data, size) ||
        !BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), digest.size(), 0)))
        digest = {};
    DestroyHash(hash);
    return digest;
}

namespace {

// libgcrypt must be set up once before its first use, from one thread.
bool GcryptReady()
{
    static const bool ready = [] {
        if (gcry_check_version(GCRYPT_VERSION) == nullptr)
            return false;
        // Only public keys are handled: no secure memory is needed.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

struct Expression {
    gcry_sexp_t value = nullptr;
    ~Expression() { gcry_sexp_release(value); }
};

} // namespace

bool VerifyEd25519(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature)
{
    if (publicKey.size() != 32 || signature.size() != 64 || message.size() > INT_MAX ||
        !GcryptReady())
        return false;
    Expression key;
    Expression signed_;
    Expression data;
    // EdDSA hashes the message itself (with SHA-512): it is given whole.
    return gcry_sexp_build(&key.value, nullptr,
                           "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                           static_cast<int>(publicKey.size()), publicKey.data()) == 0 &&
           gcry_sexp_build(&signed_.value, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32,
                           signature.data(), 32, signature.data() + 32) == 0 &&
           gcry_sexp_build(&data.value, nullptr,
                           "(data (flags eddsa) (hash-algo sha512) (value %b))",
                           static_cast<int>(message.size()), message.data()) == 0 &&
           gcry_pk_verify(signed_.value, data.value, key.value) == 0;
}

} // namespace platform::crypto
