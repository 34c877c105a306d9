// The cryptographic primitives against values other tools give for the same input.
#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Writes two lowercase hex digits per byte, high half first, so the text is 2N characters long:
// 0x3c gives '3' from 0x3c >> 4 = 3 and 'c' from 0x3c & 0x0F = 12.
template <std::size_t N>
std::string Hex(const std::array<std::uint8_t, N>& bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0x0F]);
    }
    return text;
}

// Reads pairs of hex digits into bytes. The condition i + 1 < size drops a trailing odd digit, so
// "abc" yields the single byte 0xab. A pair that starts with no hex digit makes std::stoi throw.
std::vector<std::uint8_t> Bytes(std::string_view hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

TEST(CryptoTest, DigestsMatchTheKnownValuesAndARunningHashGoesOnAfterALook)
{
    using platform::crypto::Sha256;
    Sha256 hash;
    // Value is read before any input and again between updates, so it must report the digest
    // without closing the running state; the later updates rely on that.
    EXPECT_EQ(Hex(hash.Value()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    hash.Update("a", 1);
    EXPECT_EQ(Hex(hash.Value()),
              "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb");
    hash.Update("bc", 2); // after a look, on from "a"
    EXPECT_EQ(Hex(hash.Value()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // After Reset, "abc" fed at once must give the same digest as "a" and then "bc" fed around a
    // look.
    hash.Reset();
    hash.Update("abc", 3);
    EXPECT_EQ(Hex(hash.Value()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    EXPECT_EQ(Hex(platform::crypto::Md5("abc", 3)), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Hex(platform::crypto::Md5("", 0)), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(CryptoTest, ALongInputFedInUnevenPiecesDigestsAsAWhole)
{
    // A million "a", the long known answer of both digests.
    const std::string million(1000000, 'a');
    platform::crypto::Sha256 hash;
    std::size_t fed = 0;
    // Piece sizes grow as 1, 4, 13, 40, 121 and so on. This puts the 64-byte block edges at ever
    // different offsets inside a piece. The last piece is cut by std::min to the bytes still left.
    for (std::size_t piece = 1; fed < million.size(); piece = piece * 3 + 1) {
        const std::size_t size = std::min(piece, million.size() - fed);
        hash.Update(million.data() + fed, size);
        fed += size;
    }
    // An empty update with a null pointer must leave the digest unchanged.
    hash.Update(nullptr, 0);
    EXPECT_EQ(Hex(hash.Value()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(Hex(platform::crypto::Md5(million.data(), million.size())),
              "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(CryptoTest, AnEd25519SignatureVerifiesForItsKeyAndMessageOnly)
{
    // Made with the openssl tool: a fresh key's raw public half and its signature of `message`.
    const auto key = Bytes("610490d40c186fc8ea7406b394aa3e77c90b45ced71a7a141f7e584fa93ae5da");
    const auto signature =
        Bytes("b0da0bda3e53f835f979c5b8f060731e786f36a00ed396c5b02e7d099d73e5ea"
              "a07ee11baccbbc2453eb3c82d01099eb55069591b618e07dd9def8402a5fb00e");
    const std::string_view text = "Tovanel package digest";
    const std::vector<std::uint8_t> message(text.begin(), text.end());
    using platform::crypto::VerifyEd25519;
    EXPECT_TRUE(VerifyEd25519(key, message, signature));

    // Each altered copy flips a single bit in exactly one of message, signature and key, and each
    // must then fail on its own.
    auto otherMessage = message;
    otherMessage.back() ^= 1;
    auto otherSignature = signature;
    otherSignature[10] ^= 0x40;
    auto otherKey = key;
    otherKey[0] ^= 1;
    EXPECT_FALSE(VerifyEd25519(key, otherMessage, signature));
    EXPECT_FALSE(VerifyEd25519(key, message, otherSignature));
    EXPECT_FALSE(VerifyEd25519(otherKey, message, signature));
    // One byte short of a 32-byte key or a 64-byte signature must give false.
    EXPECT_FALSE(VerifyEd25519(std::span(key).first(31), message, signature));
    EXPECT_FALSE(VerifyEd25519(key, message, std::span(signature).first(63)));

    // The first test vector of RFC 8032: an empty message.
    const auto vectorKey =
        Bytes("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const auto vectorSignature =
        Bytes("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555"
              "fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_TRUE(VerifyEd25519(vectorKey, {}, vectorSignature));
    // The empty message's signature must not verify for any other message.
    EXPECT_FALSE(VerifyEd25519(vectorKey, message, vectorSignature));
}

} // namespace
