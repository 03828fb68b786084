#pragma once

#include <cstddef>
#include <functional>

namespace marvolan {

// Folds one more value into a running hash, in the order values are fed.
template <class T> void hashCombine(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Doubles that compare equal must hash alike: negative zero feeds as zero.
inline void hashCombineNumber(std::size_t& seed, double value) {
    hashCombine(seed, value == 0 ? 0.0 : value);
}

} // namespace marvolan
