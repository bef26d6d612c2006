// SHA-256 of a byte string as lower-case hex, for MANIFEST.tsv.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mapmaker {
std::string Sha256Hex(const std::vector<uint8_t>& data);
}
