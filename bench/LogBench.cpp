// Cost of one diagnostic log entry against its floor: formatting the same entry once with the C
// library into a stack buffer. The log adds a measuring pass, one allocation, the UTF-8
// conversion and the hand-off to the channel (a sink that drops the entry here).
#include "platform/DebugOutput.h"
#include "util/Log.h"

#include <benchmark/benchmark.h>
#include <cwchar>

namespace {

void DropEntry(std::string_view entry)
{
    benchmark::DoNotOptimize(entry.data());
}

void BM_LogProgressEntry(benchmark::State& state)
{
    platform::SetDebugOutputSink(&DropEntry);
    for (auto _ : state)
        LogRaw(L" %dM %dM   progress:%f%%  speed:%f \n", 12, 345, 3.47826, 10240.5);
    platform::SetDebugOutputSink(nullptr);
}
BENCHMARK(BM_LogProgressEntry);

void BM_SwprintfSameEntryFloor(benchmark::State& state)
{
    for (auto _ : state) {
        wchar_t buffer[256];
        const int length = std::swprintf(
            buffer, 256, TOVANEL_LOG_PREFIX_FORMAT L" %dM %dM   progress:%f%%  speed:%f \n", 1234,
            1240, 2024, 3, 7, 9, 5, 3, 7, L"CurlClient::ProgressCallback", 42, 12, 345, 3.47826,
            10240.5);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_SwprintfSameEntryFloor);

// The part of an entry that is not formatting: ids and the local time.
void BM_EntryContext(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(util::log_detail::CurrentEntryContext());
}
BENCHMARK(BM_EntryContext);

} // namespace
