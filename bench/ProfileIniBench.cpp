// Reading the installer configuration's keys from a typical file (parsing included).
#include "platform/ProfileIni.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// CRLF line endings and eight keys under one section, as in a typical installer configuration
// file.
const std::string kConfig = "[Install]\r\n"
                            "DownloadUrl=http://127.0.0.1:8080/redirect/ver1/Pelinora/${ROUTE}/1.0/"
                            "installer/123456\r\n"
                            "DownloadType=1\r\nIsCheckNet=false\r\nIsEnableAppAnalytics=true\r\n"
                            "DlAppNameSuffix=.downloader\r\nDownloadScale=0.7\r\nInstCmd=\r\n";

void BM_LookupLastKey(benchmark::State& state)
{
    // InstCmd is the section's last key and has an empty value, so each lookup passes every
    // earlier line before it finds it.
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::LookupProfileValue(kConfig, L"Install", L"InstCmd"));
}
BENCHMARK(BM_LookupLastKey);

} // namespace
