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

// What a character is, as bits found from its two halves with one table look-up each: a digit,
// a letter a-f in either case, a blank of \t to \r, a space. Any other character has none.
enum CharacterClass : std::uint8_t { kDigit = 1, kLetter = 2, kControlBlank = 4, kSpace = 8 };

// By high half: the classes a character with that half can be in.
constexpr std::array<std::uint8_t, 16> kClassByHigh = {
    kControlBlank, 0, kSpace, kDigit, kLetter, 0, kLetter, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// By low half: the classes a character with that low half can be in.
constexpr std::array<std::uint8_t, 16> kClassByLow = [] {
  std::array<std::uint8_t, 16> table{};
  for (int low = 0; low < 16; ++low) {
    table[low] = static_cast<std::uint8_t>(
        (low <= 9 ? kDigit : 0) | (low >= 1 && low <= 6 ? kLetter : 0) |
        (low >= 9 && low <= 13 ? kControlBlank : 0) | (low == 0 ? kSpace : 0));
  }
  return table;
}();
// By class, three tables: what the low half needs added to give a digit's value; 0x0F for a
// digit (the mask of its value), else 0; 1 for a digit or a blank, else 0.
constexpr std::array<std::uint8_t, 16> kOffsetByClass = {0, 0, 9, 0, 0, 0, 0, 0,
                                                         0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::array<std::uint8_t, 16> kDigitMaskByClass = {0, 0x0F, 0x0F, 0, 0, 0, 0, 0,
                                                            0, 0,    0,    0, 0, 0, 0, 0};
constexpr std::array<std::uint8_t, 16> kDigitOrBlankByClass = {0, 1, 1, 0, 1, 0, 0, 0,
                                                               1, 0, 0, 0, 0, 0, 0, 0};

__attribute__((target("ssse3"))) __m128i table(const std::array<std::uint8_t, 16>& bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data()));
}

// The groups of 16 characters, each the byte a scanner reads, in the low byte of its 16-bit
// lane: first * 16 + second when both are digits, first alone when only it is, second alone
// after a blank, and 0 when the first is anything else.
__attribute__((target("ssse3"))) __m128i groupBytes(__m128i characters) {
  const __m128i halfMask = _mm_set1_epi8(0x0F);
  const __m128i low = _mm_and_si128(characters, halfMask);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(characters, 4), halfMask);
  const __m128i kind = _mm_and_si128(_mm_shuffle_epi8(table(kClassByHigh), high),
                                     _mm_shuffle_epi8(table(kClassByLow), low));
  const __m128i digitMask = _mm_shuffle_epi8(table(kDigitMaskByClass), kind);
  const __m128i values =
      _mm_and_si128(_mm_add_epi8(low, _mm_shuffle_epi8(table(kOffsetByClass), kind)), digitMask);
  // Each 16-bit lane holds one group, its first character in the low byte. The first weighs 16
  // when the second is a digit, else 1; the second weighs 1 when the first is a digit or blank.
  const __m128i firstWeight = _mm_add_epi16(_mm_srli_epi16(digitMask, 8), _mm_set1_epi16(1));
  const __m128i secondWeight =
      _mm_slli_epi16(_mm_shuffle_epi8(table(kDigitOrBlankByClass), kind), 8);
  return _mm_maddubs_epi16(values, _mm_or_si128(firstWeight, secondWeight));
}

__attribute__((target("ssse3"))) void decodeSsse3(const char* in, std::size_t groups,
                                                  std::uint8_t* out) {
  std::size_t i = 0;
  for (; i + 16 <= groups; i += 16) {
    const __m128i first = groupBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i)));
    const __m128i second =
        groupBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(first, second));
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

__attribute__((target("avx2"))) __m256i wideTable(const std::array<std::uint8_t, 16>& bytes) {
  return _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())));
}

__attribute__((target("avx2"))) __m256i groupBytes(__m256i characters) {
  const __m256i halfMask = _mm256_set1_epi8(0x0F);
  const __m256i low = _mm256_and_si256(characters, halfMask);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(characters, 4), halfMask);
  const __m256i kind = _mm256_and_si256(_mm256_shuffle_epi8(wideTable(kClassByHigh), high),
                                        _mm256_shuffle_epi8(wideTable(kClassByLow), low));
  const __m256i digitMask = _mm256_shuffle_epi8(wideTable(kDigitMaskByClass), kind);
  const __m256i values = _mm256_and_si256(
      _mm256_add_epi8(low, _mm256_shuffle_epi8(wideTable(kOffsetByClass), kind)), digitMask);
  const __m256i firstWeight =
      _mm256_add_epi16(_mm256_srli_epi16(digitMask, 8), _mm256_set1_epi16(1));
  const __m256i secondWeight =
      _mm256_slli_epi16(_mm256_shuffle_epi8(wideTable(kDigitOrBlankByClass), kind), 8);
  return _mm256_maddubs_epi16(values, _mm256_or_si256(firstWeight, secondWeight));
}

__attribute__((target("avx2"))) void decodeAvx2(const char* in, std::size_t groups,
                                                std::uint8_t* out) {
  std::size_t i = 0;
  for (; i + 32 <= groups; i += 32) {
    const __m256i first =
        groupBytes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * i)));
    const __m256i second =
        groupBytes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * i + 32)));
    // Packing works within each 128-bit half; the permute puts the four quarters in order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8));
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
