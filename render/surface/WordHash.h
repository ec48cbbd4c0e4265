#pragma once
// A 64-bit hash of bytes taken eight at a time (multiply and fold), for keys
// of what a check or a cache has seen: fast, well mixed, not for anything an attacker chooses
// to collide.

#include <cstdint>
#include <cstring>

class WordHash {
  public:
    void Put(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (; size >= 8; size -= 8, bytes += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes, 8);
            Mix(word);
        }
        std::uint64_t tail = 0;
        if (size > 0) { // an empty vector's data() may be null
            std::memcpy(&tail, bytes, size);
        }
        Mix(tail ^ (std::uint64_t{size} << 56)); // the tail's length in its top byte
    }
    template <typename T> void PutValue(const T& v) { Put(&v, sizeof v); }
    std::uint64_t Value() const { return m_hash; }

  private:
    void Mix(std::uint64_t word) {
        m_hash = (m_hash ^ word) * 0x9e3779b97f4a7c15ULL;
        m_hash ^= m_hash >> 29;
    }
    std::uint64_t m_hash = 0x8bb84b93962eacc9ULL;
};
