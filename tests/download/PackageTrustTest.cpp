#include "download/CDownloader.h"
#include "download/CurlClient.h"
#include "download/KeptDownloads.h"
#include "download/PackageDigest.h"
#include "platform/FileSystem.h"

#include "platform/TestSigning.h"
#include "support/TestServer.h"
#include "support/TestSupport.h"

#include <curl/curl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace {

using package_digest::Digest;

constexpr std::size_t kSize = 3 * 1024 * 1024 + 123;

// Computed apart from the running hash under test.
Digest Sha256Of(const std::string& bytes)
{
    return test::Sha256(bytes);
}

using test::Base64;

std::string Raw(const Digest& digest)
{
    return std::string(digest.begin(), digest.end());
}

std::wstring WideHex(const Digest& digest)
{
    return package_digest::WideHex(digest);
}

// An Ed25519 key pair made for the test; signs digests as the publisher would.
class SigningKey {
public:
    std::string PublicHex() const { return package_digest::Hex(m_Key.PublicKey()); }
    std::string Sign(const Digest& digest) const { return m_Key.Sign(Raw(digest)); }

private:
    test::SigningKey m_Key;
};

class PackageTrustTest : public ::testing::Test {
protected:
    test::TestServer m_Server;
    test::TempDir m_Dir;
    std::wstring Destination() const { return m_Dir / L"__Package_Pelinora.exe"; }

    std::vector<test::TestServer::Request> Gets() const
    {
        std::vector<test::TestServer::Request> gets;
        for (const auto& request : m_Server.Requests())
            if (request.method == "GET" && request.path == "/pkg.exe")
                gets.push_back(request);
        return gets;
    }
};

TEST(PackageDigestTest, DigestsAreReadFromTheConfigurationAndFromReplyHeaders)
{
    const Digest digest = Sha256Of("package");
    const std::string b64 = Base64(Raw(digest));
    const Digest other = Sha256Of("other");
    const std::string otherB64 = Base64(Raw(other));
    struct Case {
        std::string reprDigest;
        std::string digestHeader;
        std::optional<Digest> expected;
    };
    const std::string repr = "sha-256=:" + b64 + ":";
    const Case cases[] = {
        {"", "", std::nullopt},
        {repr, "", digest},
        {"", "SHA-256=" + b64, digest},
        {"", "sha-256=" + b64 + ", md5=abc", digest},
        {"", "MD5=abc", std::nullopt},
        // Repr-Digest wins; other algorithms around it are passed over.
        {repr, "SHA-256=" + otherB64, digest},
        {"sha-512=:AAAA:, sha-256=:" + b64 + ":", "", digest},
        // Malformed: not between colons, not Base64, the wrong length.
        {"sha-256=" + b64, "", std::nullopt},
        {"sha-256=:!!!!:", "", std::nullopt},
        {"sha-256=:AAAA:", "", std::nullopt},
        {"", "SHA-256=" + b64.substr(0, 20), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reprDigest + " | " + c.digestHeader);
        EXPECT_EQ(package_digest::FromReplyHeaders(c.reprDigest, c.digestHeader), c.expected);
    }
    EXPECT_EQ(package_digest::ParseHex(L" " + WideHex(digest) + L"\n"), digest);
    std::wstring upper = WideHex(digest);
    for (auto& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    EXPECT_EQ(package_digest::ParseHex(upper), digest);
    EXPECT_FALSE(package_digest::ParseHex(WideHex(digest).substr(1)));
    EXPECT_FALSE(package_digest::ParseHex(L"g" + WideHex(digest).substr(1)));
}

TEST_F(PackageTrustTest, AKnownDigestDecidesWhetherTheFileIsPutInPlace)
{
    const std::string package = test::TestServer::Generated(kSize);
    const Digest right = Sha256Of(package);
    const Digest wrong = Sha256Of("something else");
    struct Case {
        const char* name;
        std::optional<Digest> configured;
        std::string reprDigest;
        std::string legacyDigest;
        int result;
    };
    const Case cases[] = {
        {"configured, right", right, "", "", CURLE_OK},
        {"configured, wrong", wrong, "", "", CDownloader::kVerificationFailed},
        {"Repr-Digest, right", std::nullopt, "sha-256=:" + Base64(Raw(right)) + ":", "", CURLE_OK},
        {"Repr-Digest, wrong", std::nullopt, "sha-256=:" + Base64(Raw(wrong)) + ":", "",
         CDownloader::kVerificationFailed},
        {"Digest, right", std::nullopt, "", "SHA-256=" + Base64(Raw(right)), CURLE_OK},
        {"Digest, wrong", std::nullopt, "", "SHA-256=" + Base64(Raw(wrong)),
         CDownloader::kVerificationFailed},
        {"the configured digest wins over the server's", right,
         "sha-256=:" + Base64(Raw(wrong)) + ":", "", CURLE_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestServer server;
        server.PutGeneratedFile("/pkg.exe", kSize);
        if (!c.reprDigest.empty())
            server.AddHeader("/pkg.exe", "Repr-Digest", c.reprDigest);
        if (!c.legacyDigest.empty())
            server.AddHeader("/pkg.exe", "Digest", c.legacyDigest);
        // The first transfer breaks off: the digest covers a resumed file too.
        server.Fault("/pkg.exe", "drop_after", "1000000", 1);
        test::TempDir dir;
        const std::wstring destination = dir / L"pkg.exe";
        CurlClient client(server.WideUrl("/pkg.exe"), destination, nullptr, nullptr);
        client.SetExpectedDigest(c.configured);
        ASSERT_EQ(client.Start(), CURLE_PARTIAL_FILE);
        test::DebugCapture capture;
        EXPECT_EQ(client.Start(), c.result);
        EXPECT_FALSE(test::Exists(destination + L".part"));
        if (c.result == CURLE_OK) {
            EXPECT_TRUE(test::ReadFile(destination) == package);
            EXPECT_NE(
                capture.Joined().find("package verified: SHA-256 " + package_digest::Hex(right)),
                std::string::npos);
        } else {
            EXPECT_FALSE(test::Exists(destination)) << "an untrusted file is never put in place";
            EXPECT_NE(capture.Joined().find("package verification failed: its SHA-256 is " +
                                            package_digest::Hex(right)),
                      std::string::npos);
        }
    }
}

TEST_F(PackageTrustTest, APackageChangedOnTheServerBetweenAttemptsIsNotSpliced)
{
    // The server changes the file but keeps its validator, so the resumed range is taken: only
    // the digest it announces for the new file shows that the joined bytes are no file at all.
    const std::string first(kSize, 'a');
    const std::string second(kSize, 'b');
    m_Server.PutFile("/pkg.exe", first);
    m_Server.AddHeader("/pkg.exe", "Repr-Digest", "sha-256=:" + Base64(Raw(Sha256Of(first))) + ":");
    m_Server.Fault("/pkg.exe", "drop_after", "1000000", 1);
    CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);
    ASSERT_EQ(client.Start(), CURLE_PARTIAL_FILE);

    m_Server.PutFile("/pkg.exe", second);
    m_Server.AddHeader("/pkg.exe", "Repr-Digest",
                       "sha-256=:" + Base64(Raw(Sha256Of(second))) + ":");
    // The probe of the first attempt still stands: the splice fails on the first file's digest.
    EXPECT_EQ(client.Start(), CDownloader::kVerificationFailed);
    EXPECT_EQ(Gets().back().range, "bytes=1000000-");
    EXPECT_FALSE(test::Exists(Destination()));
    // The next attempt probes again and takes the new file whole.
    ASSERT_EQ(client.Start(), CURLE_OK);
    EXPECT_EQ(Gets().back().range, "");
    EXPECT_TRUE(test::ReadFile(Destination()) == second);
}

TEST_F(PackageTrustTest, ASignatureKeyAdmitsOnlyPackagesItSigned)
{
    const SigningKey publisher;
    const SigningKey stranger;
    const std::string package = test::TestServer::Generated(100000);
    const Digest digest = Sha256Of(package);
    struct Case {
        const char* name;
        std::optional<std::string> signature; // none: the server has no .sig
        int result;
    };
    const Case cases[] = {
        {"signed, raw", publisher.Sign(digest), CURLE_OK},
        {"signed, Base64 with a line break", Base64(publisher.Sign(digest)) + "\n", CURLE_OK},
        {"unsigned", std::nullopt, CDownloader::kSignatureMissing},
        {"signed by another key", stranger.Sign(digest), CDownloader::kSignatureInvalid},
        {"signature of another file", publisher.Sign(Sha256Of("other")),
         CDownloader::kSignatureInvalid},
        {"garbage", std::string(64, 'x'), CDownloader::kSignatureInvalid},
        {"too long to be one", std::string(10000, 'x'), CDownloader::kSignatureMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestServer server;
        server.PutFile("/pkg.exe", package);
        if (c.signature)
            server.PutFile("/pkg.exe.sig", *c.signature);
        test::TempDir dir;
        const std::wstring destination = dir / L"pkg.exe";
        CurlClient client(server.WideUrl("/pkg.exe"), destination, nullptr, nullptr);
        client.SetSignatureKey(publisher.PublicHex());
        EXPECT_EQ(client.Start(), c.result);
        EXPECT_EQ(test::Exists(destination), c.result == CURLE_OK);
        // A missing signature keeps the complete file for the next attempt; a wrong one does not.
        EXPECT_EQ(test::Exists(destination + L".part"), c.result == CDownloader::kSignatureMissing);
    }

    // The signature appears: the complete part file is put in place without fetching it again.
    m_Server.PutFile("/pkg.exe", package);
    CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);
    client.SetSignatureKey(publisher.PublicHex());
    ASSERT_EQ(client.Start(), CDownloader::kSignatureMissing);
    m_Server.PutFile("/pkg.exe.sig", publisher.Sign(digest));
    ASSERT_EQ(client.Start(), CURLE_OK);
    EXPECT_EQ(Gets().size(), 1u);
    EXPECT_TRUE(test::ReadFile(Destination()) == package);
}

TEST(PackageSignatureTest, ASignatureMadeWithTheOpensslCommandLineIsAccepted)
{
    // Made as the README shows: openssl dgst -sha256 -binary, then openssl pkeyutl -sign -rawin.
    const std::wstring folder = test::Wide(TOVANEL_SIGNING_FIXTURE_DIR);
    const std::string package = test::ReadFile(folder + L"/package.bin");
    const std::string signature = test::ReadFile(folder + L"/package.bin.sig");
    std::string key = test::ReadFile(folder + L"/public-key.hex");
    key.erase(key.find_last_not_of("\n") + 1);
    EXPECT_TRUE(package_digest::SignatureIsValid(key, Sha256Of(package), signature));
    EXPECT_FALSE(package_digest::SignatureIsValid(key, Sha256Of(package + "x"), signature));
    std::string flipped = signature;
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    EXPECT_FALSE(package_digest::SignatureIsValid(key, Sha256Of(package), flipped));
    EXPECT_FALSE(package_digest::SignatureIsValid(key.substr(2), Sha256Of(package), signature));
}

TEST_F(PackageTrustTest, AKeptPartFileIsContinuedByTheNextRunWhileItsVersionHolds)
{
    const std::string package = test::TestServer::Generated(kSize);
    m_Server.PutGeneratedFile("/pkg.exe", kSize);
    const std::wstring part =
        kept_downloads::PartPathFor(m_Dir.Path(), m_Server.WideUrl("/pkg.exe"));
    {
        // The first run breaks off and goes away.
        m_Server.Fault("/pkg.exe", "drop_after", "1000000", 1);
        CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);
        client.KeepPartFile(part);
        ASSERT_EQ(client.Start(), CURLE_PARTIAL_FILE);
    }
    ASSERT_EQ(test::ReadFile(part).size(), 1000000u) << "kept for the next run";
    EXPECT_TRUE(test::Exists(kept_downloads::RecordPathFor(part)));

    {
        // The next run continues where it stopped, and verifies the whole file.
        CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);
        client.KeepPartFile(part);
        client.SetExpectedDigest(Sha256Of(package));
        ASSERT_EQ(client.Start(), CURLE_OK);
    }
    EXPECT_EQ(Gets().size(), 2u);
    EXPECT_EQ(Gets().back().range, "bytes=1000000-");
    EXPECT_EQ(Gets().back().ifRange, "\"v1\"");
    EXPECT_TRUE(test::ReadFile(Destination()) == package);
    EXPECT_FALSE(test::Exists(part));
    EXPECT_FALSE(test::Exists(kept_downloads::RecordPathFor(part)));

    // A kept part of a version the server no longer has, or without its record, starts over.
    for (const bool recordLost : {false, true}) {
        SCOPED_TRACE(recordLost ? "record lost" : "new version");
        m_Server.PutGeneratedFile("/pkg.exe", kSize);
        m_Server.Fault("/pkg.exe", "drop_after", "1000000", 1);
        {
            CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);
            client.KeepPartFile(part);
            ASSERT_EQ(client.Start(), CURLE_PARTIAL_FILE);
        }
        if (recordLost)
            platform::RemoveFile(kept_downloads::RecordPathFor(part));
        else
            m_Server.PutFile("/pkg.exe", std::string(kSize, 'n'), "\"v2\"");
        CurlClient client(m_Server.WideUrl("/pkg.exe"), Destination(), nullptr, nullptr);
        client.KeepPartFile(part);
        ASSERT_EQ(client.Start(), CURLE_OK);
        EXPECT_EQ(Gets().back().range, "");
        EXPECT_TRUE(test::ReadFile(Destination()) ==
                    (recordLost ? package : std::string(kSize, 'n')));
    }
}

TEST(KeptDownloadsTest, PartFilesOlderThanAWeekAndOrphanRecordsAreRemoved)
{
    test::TempDir dir;
    const std::wstring old = kept_downloads::PartPathFor(dir.Path(), L"http://a.example/old");
    const std::wstring fresh = kept_downloads::PartPathFor(dir.Path(), L"http://a.example/new");
    const std::wstring orphan = kept_downloads::PartPathFor(dir.Path(), L"http://a.example/gone");
    ASSERT_NE(old, fresh);
    for (const auto& part : {old, fresh}) {
        test::WriteFile(part, "bytes");
        test::WriteFile(kept_downloads::RecordPathFor(part), "record");
    }
    test::WriteFile(kept_downloads::RecordPathFor(orphan), "record");
    test::WriteFile(dir / L"unrelated.txt", "kept");
    const auto eightDaysAgo =
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(8 * 24);
    std::filesystem::last_write_time(test::Utf8(old), eightDaysAgo);

    kept_downloads::RemoveStale(dir.Path());
    EXPECT_FALSE(test::Exists(old));
    EXPECT_FALSE(test::Exists(kept_downloads::RecordPathFor(old)));
    EXPECT_TRUE(test::Exists(fresh));
    EXPECT_TRUE(test::Exists(kept_downloads::RecordPathFor(fresh)));
    EXPECT_FALSE(test::Exists(kept_downloads::RecordPathFor(orphan)));
    EXPECT_TRUE(test::Exists(dir / L"unrelated.txt"));
}

TEST(KeptDownloadsTest, TheFolderIsTheUsersAloneInTheCacheFolder)
{
    test::TempDir dir;
    test::ScopedUserFolder cache(test::UserFolder::Cache, dir / L"cache");
    const std::wstring folder = kept_downloads::Folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(platform::FolderOf(folder), dir / L"cache");
#ifndef _WIN32 // the access list of a private folder on Windows is the platform tests' to check
    const auto perms = std::filesystem::status(test::Utf8(folder)).permissions();
    EXPECT_EQ(perms, std::filesystem::perms::owner_all);
#endif
    // A part file's name tells nothing of the address.
    const std::wstring part = kept_downloads::PartPathFor(folder, L"http://host.example/a b\n\"c");
    EXPECT_EQ(platform::FolderOf(part), folder);
    EXPECT_EQ(platform::FileNameOf(part).find_first_not_of(L"0123456789abcdef.part"),
              std::wstring::npos);
}

TEST(RetryPauseTest, PausesGrowOnlyWhenThereAreMirrors)
{
    using std::chrono::milliseconds;
    for (int failures = 1; failures < 10; ++failures)
        EXPECT_EQ(CDownloader::RetryPause(failures, false, milliseconds(500)), milliseconds(500));
    const long long longest[] = {500, 1000, 2000, 4000, 8000, 8000, 8000};
    for (int failures = 1; failures <= 7; ++failures) {
        SCOPED_TRACE(failures);
        std::set<long long> seen;
        for (int draw = 0; draw < 50; ++draw) {
            const auto pause = CDownloader::RetryPause(failures, true, milliseconds(500)).count();
            EXPECT_GE(pause, longest[failures - 1] / 2);
            EXPECT_LE(pause, longest[failures - 1]);
            seen.insert(pause);
        }
        EXPECT_GT(seen.size(), 1u) << "jittered";
    }
    const std::vector<std::wstring> mirrors = {L"m1", L"m2"};
    const wchar_t* order[] = {L"p", L"m1", L"m2", L"p", L"m1"};
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(CDownloader::AttemptUrl(L"p", mirrors, attempt), order[attempt]);
    EXPECT_EQ(CDownloader::AttemptUrl(L"p", {}, 3), L"p");
}

TEST(RetryAttemptsTest, AttemptsGoOnWhileTheBudgetLastsAndStopSilentlyWhenCancelled)
{
    constexpr int kPartial = 18;
    const auto partialIsCheap = [](int result) {
        return result == kPartial ? 1 : 2;
    };
    struct Case {
        const char* name;
        CDownloader::RetryRule rule;
        std::vector<int> results; // of the attempts in turn; the last one repeats
        int cancelAt;             // the attempt during which the job goes away; -1: never
        std::optional<int> outcome;
        int attempts;
        int retried; // failures heard as tried again
    };
    const std::chrono::milliseconds none(0);
    const Case cases[] = {
        {"the first success ends it", {3, none}, {0}, -1, 0, 1, 0},
        {"a failure, then a success", {3, none}, {7, 0}, -1, 0, 2, 1},
        {"failures until the budget is spent", {3, none, true}, {7}, -1, 7, 3, 2},
        {"expensive failures spend it sooner", {12, none, false, partialIsCheap}, {7}, -1, 7, 6, 5},
        {"cheap ones later", {12, none, false, partialIsCheap}, {kPartial}, -1, kPartial, 12, 11},
        {"cancelled during an attempt", {3, none}, {7}, 1, std::nullopt, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerPause pause;
        int attempts = 0;
        int retried = 0;
        const std::optional<int> outcome = CDownloader::Attempts(
            c.rule, false, pause,
            [&](int attempt) {
                EXPECT_EQ(attempt, attempts);
                ++attempts;
                if (attempt == c.cancelAt)
                    pause.Cancel();
                return c.results[std::min<std::size_t>(attempt, c.results.size() - 1)];
            },
            [&](int) { ++retried; });
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(retried, c.retried);
    }
}

} // namespace
