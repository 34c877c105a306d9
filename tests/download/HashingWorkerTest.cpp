#include "download/PackageDigest.h"

#include "platform/Crypto.h"

#include <gtest/gtest.h>
#include <random>

namespace {

TEST(HashingWorkerTest, BytesFedInAnyPiecesHashAsOneWhole)
{
    std::mt19937 random(7);
    std::string bytes(5 * 1024 * 1024 + 17, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    platform::crypto::Sha256 whole; // known answers are the crypto tests' business
    whole.Update(bytes.data(), bytes.size());
    const package_digest::Digest expected = whole.Value();

    // Pieces from one byte to several blocks; the worker's queue fills and drains meanwhile.
    for (const std::size_t largest : {std::size_t{1} << 10, std::size_t{3} << 20}) {
        SCOPED_TRACE(largest);
        package_digest::Sha256 hash;
        {
            package_digest::HashingWorker worker(hash);
            std::size_t at = 0;
            while (at < bytes.size()) {
                const std::size_t piece =
                    std::min(bytes.size() - at, std::size_t{1} + random() % largest);
                worker.Feed(bytes.data() + at, piece);
                at += piece;
            }
            worker.Finish();
            EXPECT_EQ(hash.BytesHashed(), bytes.size());
            EXPECT_EQ(hash.Value(), expected);
        }
    }
    // Nothing fed, and the destructor finishes.
    package_digest::Sha256 empty;
    {
        const package_digest::HashingWorker worker(empty);
    }
    EXPECT_EQ(empty.BytesHashed(), 0u);
    EXPECT_EQ(empty.Value(), platform::crypto::Sha256().Value());
}

} // namespace
