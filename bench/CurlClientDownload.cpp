// Downloads one URL with the transfer client, retrying like the job's downloader (without its
// pauses), and prints each attempt's result and the wall time: the client measured alone. With a
// SHA-256 (hex), the file is hashed as it arrives and verified.
//   usage: curl_client_download URL DESTINATION [SHA256]
#include "download/CurlClient.h"
#include "download/PackageDigest.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s URL DESTINATION [SHA256]\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const std::string destination = argv[2];
    CurlClient client(std::wstring(url.begin(), url.end()),
                      std::wstring(destination.begin(), destination.end()), nullptr, nullptr);
    if (argc == 4) {
        const std::string hex = argv[3];
        const auto digest = package_digest::ParseHex(std::wstring(hex.begin(), hex.end()));
        if (!digest) {
            std::fprintf(stderr, "not a SHA-256: %s\n", argv[3]);
            return 2;
        }
        client.SetExpectedDigest(digest);
    }
    const auto started = std::chrono::steady_clock::now();
    int result = -1;
    for (int attempt = 1; attempt <= 6 && result != 0; ++attempt) {
        result = client.Start();
        std::printf("attempt %d: result %d\n", attempt, result);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("seconds %.3f\n", seconds);
    return result == 0 ? 0 : 1;
}
