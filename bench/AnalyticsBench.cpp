// Cost of queueing one typical event, and of compressing and encoding one 30-record batch.
#include "analytics/CollectorSender.h"
#include "analytics/PropertySet.h"
#include "analytics/RecordQueue.h"

#include <benchmark/benchmark.h>

namespace {

using usage_analytics::PropertySet;

// A message as the installer's task events look once built.
PropertySet TypicalMessage(int n)
{
    // The event's own properties, nested below as the message's "properties" object.
    PropertySet properties;
    properties.SetString("$lib", "cpp");
    properties.SetString("$lib_version", "0.7");
    properties.SetString("AB", "IN");
    // A task name in multi-byte UTF-8, so rendering the JSON also covers non-ASCII text.
    properties.SetString(
        "zq_task_name", "\xE5\xA4\xA7\xE5\x8C\x85\xE4\xB8\x8B\xE8\xBD\xBD\xE5\xAE\x8C\xE6\xAF\x95");
    // Varying the elapsed time and the timestamp by n makes each of the 30 batch records differ.
    properties.SetNumber("zq_task_elapsed", 12.5 + n);
    properties.SetString("zq_reason", "");
    properties.SetString("$os", "Linux");
    properties.SetString("$os_version", "12");
    // The library description, nested as the message's "lib" object.
    PropertySet library;
    library.SetString("$lib", "cpp");
    library.SetString("$lib_method", "code");
    library.SetString("$lib_version", "0.7");
    PropertySet message;
    message.SetString("distinct_id", "0A1B2C3D4E5F6A7B8C9D0E1F2A3B4C5D6E7F");
    message.SetString("event", "ZqTask");
    message.SetObject("lib", library);
    message.SetObject("properties", properties);
    message.SetInteger("time", 1700000000000LL + n);
    message.SetString("type", "track");
    return message;
}

void BM_AddRecord(benchmark::State& state)
{
    // A local address and /dev/null as the staging path, so the bench needs no real collector or
    // file.
    usage_analytics::RecordQueue queue("http://127.0.0.1:9/sa?project=pc", "/dev/null");
    // Built once, outside the loop, so only AddRecord is timed.
    const PropertySet message = TypicalMessage(1);
    for (auto _ : state)
        queue.AddRecord(message); // renders to JSON, then queues under the lock
}
BENCHMARK(BM_AddRecord);

void BM_EncodeBatchOf30(benchmark::State& state)
{
    // A JSON array of 30 messages: a comma goes before every record except the first.
    std::string batch = "[";
    for (int n = 0; n < 30; ++n)
        batch += (n ? "," : "") + TypicalMessage(n).ToJson();
    batch += "]";
    // Only EncodeBody is timed; DoNotOptimize keeps its result from being discarded.
    for (auto _ : state)
        benchmark::DoNotOptimize(usage_analytics::CollectorSender::EncodeBody(batch));
    // The uncompressed input size, reported so that timings can be related to bytes.
    state.counters["batch_bytes"] = static_cast<double>(batch.size());
}
BENCHMARK(BM_EncodeBatchOf30);

} // namespace
