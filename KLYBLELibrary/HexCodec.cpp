/*
 * Converts bytes to hex text and back, by a scalar loop or, on x86, by SSSE3 and AVX2 loops. The
 * two public converters lower the requested path to one the CPU runs and dispatch on it. Each wide
 * loop handles whole blocks and leaves the remainder to the next narrower one, which ends in the
 * scalar code. When decoding, a block holding anything but hex digits also goes to the scalar
 * look-up, so the reading rules for odd groups live in one place. The detected paths and the pair
 * table are built on first use and then only read. Buffer sizes are the caller's duty.
 */
#include "KLYBLELibrary/HexCodec.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kly::hex {

namespace {

// ---- scalar

constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  constexpr char digits[] = "0123456789abcdef";
  std::array<std::array<char, 2>, 256> pairs{};
  for (int b = 0; b < 256; ++b)
    pairs[b] = {digits[b >> 4], digits[b & 0x0F]};
  return pairs;
}();

// Hex digit values, -1 for any other character.
constexpr std::array<std::int8_t, 256> kDigitValue = [] {
  std::array<std::int8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (c >= '0' && c <= '9') {
      table[c] = static_cast<std::int8_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      table[c] = static_cast<std::int8_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      table[c] = static_cast<std::int8_t>(c - 'A' + 10);
    } else {
      // The table needs a signed element type for this marker, as 0 is a valid digit value.
      table[c] = -1;
    }
  }
  return table;
}();

constexpr bool isBlank(int c) {
  // The range covers tab, line feed, vertical tab, form feed and carriage return, codes 9 to 13.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr std::uint8_t singleGroupValue(int c) {
  return kDigitValue[c] < 0 ? 0 : static_cast<std::uint8_t>(kDigitValue[c]);
}

// The byte a group of two characters gives, as a number scanner reads it.
constexpr std::uint8_t pairGroupValue(int first, int second) {
  // Examples of the rule: " 7" gives 7, "7g" gives 7, "g7" gives 0 and "7f" gives 7 * 16 + 15 =
  // 127. Two blanks give 0, because the second is no digit either.
  if (isBlank(first))
    return singleGroupValue(second);
  if (kDigitValue[first] < 0)
    return 0;
  if (kDigitValue[second] < 0)
    return static_cast<std::uint8_t>(kDigitValue[first]);
  return static_cast<std::uint8_t>(kDigitValue[first] * 16 + kDigitValue[second]);
}

std::uint16_t loadPair(const char* characters) {
  std::uint16_t pair = 0;
  // Copying avoids an unaligned 16-bit read, since a group may start at any address.
  std::memcpy(&pair, characters, 2);
  return pair;
}

// Every group of two characters, indexed by the two characters loaded as one 16-bit value in
// the machine's byte order: one load and one look-up per byte.
const std::array<std::uint8_t, 65536>& pairTable() {
  // A local static is initialised once, even when several threads decode for the first time
  // together. The table takes 64 KiB.
  static const auto table = [] {
    std::array<std::uint8_t, 65536> values{};
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        const std::array<char, 2> group = {static_cast<char>(first), static_cast<char>(second)};
        // Filling through loadPair, just as decodeScalar reads, makes the index agree on either
        // byte order.
        values[loadPair(group.data())] = pairGroupValue(first, second);
      }
    }
    return values;
  }();
  return table;
}

void encodeScalar(const std::uint8_t* in, std::size_t size, char* out) {
  for (std::size_t i = 0; i < size; ++i)
    std::memcpy(out + 2 * i, kHexPairs[in[i]].data(), 2);
}

void decodeScalar(const char* in, std::size_t groups, std::uint8_t* out) {
  // Fetched once, so the loop does not go through the static's initialisation check for each
  // group.
  const auto& pairs = pairTable();
  for (std::size_t i = 0; i < groups; ++i)
    out[i] = pairs[loadPair(in + 2 * i)];
}

#if defined(__x86_64__) || defined(__i386__)

// ---- SSSE3: 16 bytes, or 16 groups, at a time

__attribute__((target("ssse3"))) void encodeSsse3(const std::uint8_t* in, std::size_t size,
                                                  char* out) {
  const __m128i digits =
      _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f');
  const __m128i low = _mm_set1_epi8(0x0F);
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    // There is no shift for single bytes, so the 16-bit shift brings in bits from the neighbouring
    // byte; the mask removes them. Each remaining value, 0 to 15, then selects its character from
    // the digits.
    const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(bytes, 4), low));
    const __m128i lowDigits = _mm_shuffle_epi8(digits, _mm_and_si128(bytes, low));
    // Interleaving puts each high digit before its low digit. The first store holds the text of
    // bytes 0 to 7, the second that of bytes 8 to 15.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(high, lowDigits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16),
                     _mm_unpackhi_epi8(high, lowDigits));
  }
  // Fewer than 16 bytes remain here, possibly none.
  encodeScalar(in + i, size - i, out + 2 * i);
}

// The digit values of 16 characters; `valid` gets all ones where a character is a hex digit.
__attribute__((target("ssse3"))) __m128i digitValues(__m128i characters, __m128i& valid) {
  const __m128i digit = _mm_sub_epi8(characters, _mm_set1_epi8('0'));
  // Setting bit 0x20 folds 'A' to 'F' onto 'a' to 'f', so both cases become 0 to 5.
  const __m128i letter =
      _mm_sub_epi8(_mm_or_si128(characters, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  // The minimum equals the value only when it is at most 9 as an unsigned number. Characters below
  // '0' wrap round to large values in the subtraction and fail the test.
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  valid = _mm_or_si128(isDigit, isLetter);
  // No character is both digit and letter, so at most one side is non-zero. For 'C' the letter
  // value is 2, which gives 12.
  return _mm_or_si128(_mm_and_si128(isDigit, digit),
                      _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
}

__attribute__((target("ssse3"))) void decodeSsse3(const char* in, std::size_t groups,
                                                  std::uint8_t* out) {
  // Each pair of digit values (high, low) becomes high * 16 + low.
  const __m128i weights = _mm_set1_epi16(0x0110);
  std::size_t i = 0;
  for (; i + 16 <= groups; i += 16) {
    __m128i valid0;
    __m128i valid1;
    const __m128i first =
        digitValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i)), valid0);
    const __m128i second =
        digitValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16)), valid1);
    // The mask has one bit per position; all 16 are set only if all 32 characters are hex digits.
    if (_mm_movemask_epi8(_mm_and_si128(valid0, valid1)) != 0xFFFF) {
      // Blanks or other characters: these groups are read one by one.
      decodeScalar(in + 2 * i, 16, out + i);
      continue;
    }
    // In memory each weight is 16 followed by 1, so "3f" gives 3 * 16 + 15 = 63. The largest sum
    // is 255, so neither the addition nor the packing saturates.
    const __m128i bytes =
        _mm_packus_epi16(_mm_maddubs_epi16(first, weights), _mm_maddubs_epi16(second, weights));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
  }
  decodeScalar(in + 2 * i, groups - i, out + i);
}

// ---- AVX2: 32 bytes, or 32 groups, at a time

__attribute__((target("avx2"))) void encodeAvx2(const std::uint8_t* in, std::size_t size,
                                                char* out) {
  // The digits appear twice because the shuffle looks up within each 128-bit half separately.
  const __m256i digits = _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a',
                                          'b', 'c', 'd', 'e', 'f', '0', '1', '2', '3', '4', '5',
                                          '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f');
  const __m256i low = _mm256_set1_epi8(0x0F);
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i high =
        _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), low));
    const __m256i lowDigits = _mm256_shuffle_epi8(digits, _mm256_and_si256(bytes, low));
    // Interleaving works within each 128-bit half: bytes 0-7 and 16-23, then 8-15 and 24-31.
    const __m256i a = _mm256_unpacklo_epi8(high, lowDigits);
    const __m256i b = _mm256_unpackhi_epi8(high, lowDigits);
    // 0x20 joins the lower halves of a and b, the text of bytes 0 to 15; 0x31 below joins the
    // upper halves, bytes 16 to 31.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i),
                        _mm256_permute2x128_si256(a, b, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i + 32),
                        _mm256_permute2x128_si256(a, b, 0x31));
  }
  // Up to 31 bytes remain: SSSE3 takes 16 if it can, and its own tail goes to the scalar loop.
  encodeSsse3(in + i, size - i, out + 2 * i);
}

// The same range tests as the 128-bit overload, on 32 characters.
__attribute__((target("avx2"))) __m256i digitValues(__m256i characters, __m256i& valid) {
  const __m256i digit = _mm256_sub_epi8(characters, _mm256_set1_epi8('0'));
  const __m256i letter =
      _mm256_sub_epi8(_mm256_or_si256(characters, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
  const __m256i isDigit = _mm256_cmpeq_epi8(_mm256_min_epu8(digit, _mm256_set1_epi8(9)), digit);
  const __m256i isLetter = _mm256_cmpeq_epi8(_mm256_min_epu8(letter, _mm256_set1_epi8(5)), letter);
  valid = _mm256_or_si256(isDigit, isLetter);
  return _mm256_or_si256(_mm256_and_si256(isDigit, digit),
                         _mm256_and_si256(isLetter, _mm256_add_epi8(letter, _mm256_set1_epi8(10))));
}

__attribute__((target("avx2"))) void decodeAvx2(const char* in, std::size_t groups,
                                                std::uint8_t* out) {
  const __m256i weights = _mm256_set1_epi16(0x0110);
  std::size_t i = 0;
  for (; i + 32 <= groups; i += 32) {
    __m256i valid0;
    __m256i valid1;
    const __m256i first =
        digitValues(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * i)), valid0);
    const __m256i second =
        digitValues(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * i + 32)), valid1);
    // All 32 mask bits set read as -1 in a signed int.
    if (_mm256_movemask_epi8(_mm256_and_si256(valid0, valid1)) != -1) {
      decodeScalar(in + 2 * i, 32, out + i);
      continue;
    }
    // Packing works within each 128-bit half; the permute puts the four quarters in order.
    const __m256i packed = _mm256_packus_epi16(_mm256_maddubs_epi16(first, weights),
                                               _mm256_maddubs_epi16(second, weights));
    // Packing leaves the quarters as first low, second low, first high, second high; 0xD8 picks
    // them in the order 0, 2, 1, 3.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute4x64_epi64(packed, 0xD8));
  }
  decodeSsse3(in + 2 * i, groups - i, out + i);
}

// Paths are added from slowest to fastest, as fastestPath takes the last. AVX2 is offered only
// together with SSSE3, because the AVX2 loops finish in the SSSE3 ones.
std::vector<Path> detectPaths() {
  __builtin_cpu_init();
  std::vector<Path> paths{Path::scalar};
  if (__builtin_cpu_supports("ssse3")) {
    paths.push_back(Path::ssse3);
    if (__builtin_cpu_supports("avx2")) {
      paths.push_back(Path::avx2);
    }
  }
  return paths;
}

#else

std::vector<Path> detectPaths() {
  return {Path::scalar};
}

#endif

// A path this CPU runs: the one asked for, or the fastest below it.
Path runnable(Path path) {
  // The comparison relies on Path being declared in ascending order of speed. Asking for avx2 on a
  // CPU that stops at ssse3 gives ssse3.
  const Path fastest = fastestPath();
  return path > fastest ? fastest : path;
}

}  // namespace

const std::vector<Path>& availablePaths() {
  static const std::vector<Path> paths = detectPaths();
  return paths;
}

Path fastestPath() {
  // The list holds at least the scalar path, so back() has an element to return.
  static const Path fastest = availablePaths().back();
  return fastest;
}

void encode(Path path, const std::uint8_t* in, std::size_t size, char* out) {
  switch (runnable(path)) {
#if defined(__x86_64__) || defined(__i386__)
    case Path::avx2:
      encodeAvx2(in, size, out);
      return;
    case Path::ssse3:
      encodeSsse3(in, size, out);
      return;
#endif
    // Takes the scalar path, the only one that runnable returns where the x86 cases are not
    // compiled.
    default:
      encodeScalar(in, size, out);
  }
}

void decodeGroups(Path path, const char* in, std::size_t groups, std::uint8_t* out) {
  switch (runnable(path)) {
#if defined(__x86_64__) || defined(__i386__)
    case Path::avx2:
      decodeAvx2(in, groups, out);
      return;
    case Path::ssse3:
      decodeSsse3(in, groups, out);
      return;
#endif
    default:
      decodeScalar(in, groups, out);
  }
}

std::uint8_t decodeSingle(char c) {
  // A plain char may be negative; the cast keeps the table index within 0 to 255.
  return singleGroupValue(static_cast<unsigned char>(c));
}

}  // namespace kly::hex
