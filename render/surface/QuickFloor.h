#pragma once
// std::floor for loops over pixels and lattices. On plain x86-64 (no SSE4.1) std::floor is a
// library call; a cast and a step give the same number for every double: whole numbers, -0,
// infinities and NaN come back as they are, and anything beyond 2^52 (all whole) through
// std::floor itself.

#include <cmath>
#include <cstdint>

inline double QuickFloor(double v) {
    if (!(std::abs(v) < 4503599627370496.0)) { // 2^52: beyond it every double is whole
        return std::floor(v);
    }
    const double t = static_cast<double>(static_cast<std::int64_t>(v));
    return t == v ? v : t > v ? t - 1 : t;
}
