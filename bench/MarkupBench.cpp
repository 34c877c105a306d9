// Parsing a 1 MiB window description: our in-place parser against pugixml on the same UTF-8
// bytes (both include their decoding of the bytes).
#include "platform/Utf8.h"
#include "uikit/markup/MarkupDocument.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <cwchar>
#include <memory>
#include <pugixml.hpp>
#include <string>

using namespace uikit;

namespace {

// Generated once, on first call (static local), and shared by every benchmark below, so all
// parsers see the same bytes.
const std::string& OneMiBDocument()
{
    static const std::string text = [] {
        std::string markup = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Window size=\"600,400\" "
                             "caption=\"0,0,0,30\" roundcorner=\"5,5\">\n<VerticalLayout>\n";
        // The loop stops once the size reaches (1 << 20) - 200 = 1048376 bytes. The last pair can
        // pass that mark, and the closing tags add 28 more bytes, so the total is near 1 MiB but
        // not exact.
        for (int i = 0; markup.size() < (1u << 20) - 200; ++i)
            markup += "  <Button name=\"btn" + std::to_string(i) +
                      "\" text=\"\xE5\xAE\x89\xE8\xA3\x85 &amp; go\" pos=\"10,10,90,40\" "
                      "normalimage=\"file='btn.png' source='0,0,80,30'\" tooltip=\"t\"/>\n"
                      "  <Label text=\"line\">content &lt;here&gt;</Label>\n";
        markup += "</VerticalLayout>\n</Window>\n";
        return markup;
    }();
    return text;
}

void BM_MarkupDocument1MiB(benchmark::State& state)
{
    const std::string& text = OneMiBDocument();
    for (auto _ : state) {
        // A fresh document in each iteration, so each pass parses from scratch and its teardown is
        // timed too.
        MarkupDocument document;
        // LoadFromMemory takes raw bytes, hence the cast of the char data.
        const bool ok = document.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                text.size());
        benchmark::DoNotOptimize(ok);
    }
    // Iterations times document size, so the report shows parse throughput in bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MarkupDocument1MiB)->Unit(benchmark::kMillisecond);

// Parsing, then reading every element's name and attributes, as the window builder does: here
// names and values become wide text as they are read.
std::size_t VisitAll(MarkupNode node)
{
    // The lengths are summed so that the reads have a result that cannot be optimized away.
    std::size_t total = 0;
    // Walks each sibling chain until a node is invalid, descending into every node's children
    // depth-first.
    for (; node.IsValid(); node = node.GetSibling()) {
        total += std::wcslen(node.GetName());
        for (int i = 0; i < node.GetAttributeCount(); ++i)
            total += std::wcslen(node.GetAttributeValue(i));
        total += VisitAll(node.GetChild());
    }
    return total;
}

void BM_MarkupDocument1MiBReadAll(benchmark::State& state)
{
    const std::string& text = OneMiBDocument();
    for (auto _ : state) {
        MarkupDocument document;
        document.LoadFromMemory(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        // The timed work is the parse plus the full walk from the root.
        benchmark::DoNotOptimize(VisitAll(document.GetRoot()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MarkupDocument1MiBReadAll)->Unit(benchmark::kMillisecond);

// The share of the parse that is decoding: the buffer holds wide characters, four bytes each.
void BM_DecodeUtf8_1MiB(benchmark::State& state)
{
    const std::string& text = OneMiBDocument();
    // One wide character per input byte always suffices, because UTF-8 never decodes to more
    // characters than it has bytes.
    std::unique_ptr<wchar_t[]> buffer(new wchar_t[text.size()]);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::DecodeUtf8Into(text, buffer.get()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeUtf8_1MiB)->Unit(benchmark::kMillisecond);

void BM_Pugixml1MiB(benchmark::State& state)
{
    const std::string& text = OneMiBDocument();
    for (auto _ : state) {
        // load_buffer parses its own copy of the bytes, so the shared text stays unchanged across
        // iterations.
        pugi::xml_document document;
        const auto result = document.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Pugixml1MiB)->Unit(benchmark::kMillisecond);

// The same walk over pugixml nodes: a null node tests false and ends the sibling loop.
std::size_t VisitAll(pugi::xml_node node)
{
    std::size_t total = 0;
    for (; node; node = node.next_sibling()) {
        total += std::strlen(node.name());
        for (const pugi::xml_attribute attribute : node.attributes())
            total += std::strlen(attribute.value());
        total += VisitAll(node.first_child());
    }
    return total;
}

// pugixml hands out its UTF-8 text as it stands.
void BM_Pugixml1MiBReadAll(benchmark::State& state)
{
    const std::string& text = OneMiBDocument();
    for (auto _ : state) {
        pugi::xml_document document;
        document.load_buffer(text.data(), text.size());
        // Starts at the first child because the document node has no name or attributes of its
        // own.
        benchmark::DoNotOptimize(VisitAll(document.first_child()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Pugixml1MiBReadAll)->Unit(benchmark::kMillisecond);

} // namespace
