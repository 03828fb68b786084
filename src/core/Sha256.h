#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace marvolan {

// SHA-256 (FIPS 180-4) of a byte string. Kept here rather than taken from a
// crypto library: the identifiers hash a few short names, and loading a
// library's providers for that costs the resident process megabytes.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

} // namespace marvolan
