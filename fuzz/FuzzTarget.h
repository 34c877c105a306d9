#pragma once

#include <cstddef>
#include <cstdint>

// Every fuzz entry point defines this; libFuzzer drives it, or FuzzReplay.cpp replays a corpus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
