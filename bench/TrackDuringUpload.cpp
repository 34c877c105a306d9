// Tracking never waits for the network: measures Track() while another thread's upload hangs
// on a collector that does not answer (its 3-second timeout running).
//   usage: track_during_upload COLLECTOR_URL STAGING_FILE
#include "analytics/Sdk.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    using Clock = std::chrono::steady_clock;
    usage_analytics::Sdk::Init(argv[2], argv[1], "bench-device", false);
    for (int n = 0; n < 30; ++n)
        usage_analytics::Sdk::Track("Warmup", usage_analytics::PropertySet());
    std::atomic<bool> uploading{true};
    std::thread upload([&] {
        usage_analytics::Sdk::Flush(); // hangs until the timeout
        uploading = false;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the request is on its way
    std::vector<double> micros;
    usage_analytics::PropertySet properties;
    properties.SetString("AB", "IN");
    while (uploading && micros.size() < 100000) {
        const auto started = Clock::now();
        usage_analytics::Sdk::Track("DuringUpload", properties);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const bool stillUploading = uploading;
    upload.join();
    usage_analytics::Sdk::Shutdown();
    std::sort(micros.begin(), micros.end());
    std::printf("tracked %zu events during a hanging upload (still hanging at the end: %s)\n",
                micros.size(), stillUploading ? "yes" : "no");
    std::printf("Track() median %.1f us, 99th percentile %.1f us, max %.1f us\n",
                micros[micros.size() / 2], micros[micros.size() * 99 / 100], micros.back());
    return 0;
}
