// The entry point every fuzz target defines. libFuzzer calls it with each
// input it makes; the replay runner calls it with each file it is given (the
// seed corpus and the inputs that once failed, run as tests by CTest).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
