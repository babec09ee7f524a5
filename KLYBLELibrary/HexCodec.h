#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kly::hex {

// The ways of converting that a CPU may offer: plain C++, 16 bytes at a time with SSSE3, 32 at a
// time with AVX2. Every path gives the same result for every input.
enum class Path { scalar, ssse3, avx2 };

// The paths this CPU runs, scalar first and the fastest last.
const std::vector<Path>& availablePaths();
// The fastest path this CPU runs, chosen once.
Path fastestPath();

// Two lower-case hex digits per byte: `out` receives 2 * size characters.
void encode(Path path, const std::uint8_t* in, std::size_t size, char* out);

// Reads `groups` groups of two characters (2 * groups characters from `in`) into as many
// bytes. A group gives the number a hex scanner reads from it: blanks before the digits are
// skipped, digits are read up to the first other character, and a group that starts with no
// digit gives 0.
void decodeGroups(Path path, const char* in, std::size_t groups, std::uint8_t* out);

// The byte a lone character gives (the first group of a text of odd length).
std::uint8_t decodeSingle(char c);

}  // namespace kly::hex
