/*
 * images_fuzz.cpp — the picture decoder (PNG, JPEG, GIF, BMP) on arbitrary
 * bytes: the header read, then a decode in the file's own components and
 * in a converted count.  Images above 4 M pixels are only opened, so the
 * fuzzer spends its time in the decoders rather than in filling memory.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzHarness.h"
#include "platform/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int comp : {0, 1 + static_cast<int>(size % 4)}) {
    platform::ImageDecoder decoder;
    if (!decoder.Open(data, size, comp)) return 0;
    fuzzharness::Reached();
    if (static_cast<int64_t>(decoder.width()) * decoder.height() > (int64_t{4} << 20)) return 0;
    std::vector<uint8_t> pixels(decoder.bytes());
    if (!decoder.Decode(pixels.data())) return 0;
  }
  return 0;
}
