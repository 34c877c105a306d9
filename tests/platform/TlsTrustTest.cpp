/*
 * Checks that each network path of the installer accepts a TLS server only when its certificate
 * chains to an authority the process trusts and names the right host. Certificates builds a
 * throwaway authority and two server certificates with the openssl command line. The test runs
 * each connection against a local server under each trust setting. It judges the outcome by the
 * server's request log or by the refusal line in the debug output. Eventually gives the
 * asynchronous connections time to finish before either is checked.
 */
#include "platform/TlsTrust.h"

#include "analytics/HttpConnection.h"
#include "analytics/ZqLocationTime.h"
#include "download/CurlClient.h"
#include "download/InstallerTheme.h"
#include "support/TestServer.h"
#include "support/TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A certificate authority made for this run, and two server certificates it signed: one for
// 127.0.0.1, one for another host name.
class Certificates {
public:
    Certificates()
    {
        const std::string dir = test::Utf8(m_Dir.Path());
        const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        Run("openssl req -x509 " + key +
            " -keyout ca.key -out ca.pem -days 2 -subj /CN=TovanelTestCA");
        for (const auto& [name, alternative] :
             {std::pair{"right", "IP:127.0.0.1"}, std::pair{"wrong", "DNS:wrong.example"}}) {
            test::WriteFile(m_Dir / test::Wide(std::string(name) + ".ext"),
                            std::string("subjectAltName=") + alternative + "\n");
            Run("openssl req " + key + " -keyout " + name + ".key -out " + name +
                ".csr -subj /CN=" + name);
            Run(std::string("openssl x509 -req -in ") + name + ".csr -CA ca.pem -CAkey ca.key " +
                "-CAcreateserial -days 2 -out " + name + ".pem -extfile " + name + ".ext");
        }
    }

    std::string Path(const std::string& name) const
    {
        return test::Utf8(m_Dir.Path()) + "/" + name;
    }
    test::TestServer::TlsFiles Server(const std::string& name) const
    {
        return {Path(name + ".pem"), Path(name + ".key")};
    }

private:
    void Run(const std::string& command) const
    {
        // Changing into the folder lets the commands use bare file names. openssl's stderr is
        // discarded, and a nonzero exit fails the test with the command shown.
        const std::string line =
            "cd '" + test::Utf8(m_Dir.Path()) + "' && " + command + " 2>/dev/null";
        ASSERT_EQ(std::system(line.c_str()), 0) << command;
    }

    test::TempDir m_Dir;
};

// Waits until `done` holds; false after ten seconds.
bool Eventually(const std::function<bool()>& done)
{
    // 500 tries 20 ms apart make the ten seconds, and one last check follows the final sleep.
    for (int i = 0; i < 500; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

TEST(TlsTrustTest, EveryServiceConnectionTrustsTheSystemAndTheConfiguredAuthoritiesOnly)
{
    const Certificates certificates;
    struct Connection {
        const char* name;
        std::string path;
        std::function<void(test::TestServer&)> connect;
    };
    const Connection connections[] = {
        {"collector", "/sa?project=pc",
         [](test::TestServer& server) {
             usage_analytics::HttpConnection::Post(server.Url("/sa?project=pc"),
                                                   "application/x-www-form-urlencoded", "x", {});
         }},
        {"theme service", "/api/v4/InstallerTheme",
         [](test::TestServer& server) {
             RequestInstallerTheme(server.WideUrl(""));
         }},
        {"location service", "/api/location_and_time",
         [](test::TestServer& server) {
             usage_analytics::ZqLocationTime::Start(server.Url(""));
         }},
        {"package download", "/pkg.exe",
         [](test::TestServer& server) {
             test::TempDir dir;
             CurlClient(server.WideUrl("/pkg.exe"), dir / L"pkg.exe", nullptr, nullptr).Start();
         }},
    };
    struct Trust {
        const char* name;
        std::string serverCertificate;
        bool withCaFile;
        bool accepted;
        bool inSystemStore = false;
    };
    // The mismatched-host case keeps the authority trusted, so only the host-name check can refuse
    // it.
    const Trust trusts[] = {
        {"our authority named in the configuration", "right", true, true},
        {"our authority not named", "right", false, false},
        {"a certificate for another host", "wrong", true, false},
#ifndef _WIN32
        // The system's store as OpenSSL's variable names it, in place of the usual places.
        {"our authority in the system's store", "right", false, true, true},
#endif
    };
    for (const auto& connection : connections) {
        for (const auto& trust : trusts) {
            SCOPED_TRACE(std::string(connection.name) + ", " + trust.name);
            // Both trust settings are set again on every case, an empty path clearing the extra
            // file, so one case's trust does not carry into the next.
            platform::SetExtraCaFile(trust.withCaFile ? test::Wide(certificates.Path("ca.pem"))
                                                      : std::wstring());
            const test::ScopedEnv systemStore(
                L"SSL_CERT_FILE", trust.inSystemStore
                                      ? std::optional(test::Wide(certificates.Path("ca.pem")))
                                      : std::nullopt);
            test::TestServer server(certificates.Server(trust.serverCertificate));
            server.PutGeneratedFile("/pkg.exe", 1000);
            test::DebugCapture log;
            connection.connect(server);
            // True once the server has logged a request for this connection's path; a refused
            // handshake never gets that far.
            const auto served = [&] {
                for (const auto& request : server.Requests())
                    if (request.path == connection.path)
                        return true;
                return false;
            };
            if (trust.accepted) {
                EXPECT_TRUE(Eventually(served));
            } else {
                // A refusal is recognized by the debug line naming the server's URL; once it
                // appears, the request log must still lack the path.
                EXPECT_TRUE(Eventually([&] {
                    return log.Joined().find("TLS peer refused: " + server.Url("")) !=
                           std::string::npos;
                })) << log.Joined();
                EXPECT_FALSE(served());
            }
            // Called after every case, whichever connection ran, so the location service is
            // stopped before the next server starts.
            usage_analytics::ZqLocationTime::Stop();
        }
    }
    // Clears the extra authority once all cases have run.
    platform::SetExtraCaFile(L"");
}

} // namespace
