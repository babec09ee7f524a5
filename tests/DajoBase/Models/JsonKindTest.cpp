/*
 * Fixes which JSON values count as an integer, floating number, boolean or string. expectReads
 * wraps each literal in a small object and reads it twice, through usableValue and through
 * KeyedDecodingContainer. A usable value must come out the same from both; otherwise the first
 * gives an empty optional and the second throws an error of a given kind that names the key.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <vector>

#include "DajoBase/Models/JsonKind.h"
#include "DajoBase/Models/KeyedDecodingContainer.h"
#include "tests/DajoBase/Models/DecodingFailure.h"

namespace dajo {
namespace {

using Kind = DecodingError::Kind;

// strictFailure counts only when expected is absent; a row that leaves it out expects a type
// mismatch.
template <class T>
struct Case {
  const char* json = nullptr;
  std::optional<T> expected;                // what both mappings read
  Kind strictFailure = Kind::typeMismatch;  // what keyed decoding reports when nothing is read
};

// Each value is read by the lenient lookup and by keyed decoding; both must agree.
template <class T>
void expectReads(const std::vector<Case<T>>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // The literal 12 becomes {"v":12}, so the parser itself decides the number type.
    const auto document = nlohmann::json::parse(std::string(R"({"v":)") + c.json + "}");
    const KeyedDecodingContainer container(document);
    EXPECT_EQ(usableValue<T>(document, "v"), c.expected);
    if (c.expected) {
      EXPECT_EQ(container.decode<T>("v"), *c.expected);
    } else {
      const auto failure = decodingFailure([&] { container.decode<T>("v"); });
      // Stops here when nothing was thrown, because the next lines read the error.
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->kind(), c.strictFailure);
      EXPECT_EQ(failure->codingPath(), "v");
    }
  }
}

TEST(JsonKind, IntegersAreIntegerLiteralsInTheSigned64BitRange) {
  // One past the signed maximum still parses as an unsigned integer, so it is an integer that does
  // not fit and counts as corrupted data. 12.0 and 1e3 are whole numbers, but their notation makes
  // them floats, so they are mismatches.
  expectReads<std::int64_t>({
      {"12", 12},
      {"-5", -5},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt, Kind::dataCorrupted},
      {"18446744073709551616", std::nullopt},  // parsed as a float
      {"12.0", std::nullopt},
      {"12.9", std::nullopt},
      {"1e3", std::nullopt},
      {"true", std::nullopt},
      {R"("12")", std::nullopt},
      {"null", std::nullopt, Kind::valueNotFound},
  });
}

TEST(JsonKind, FloatingKindsTakeAnyNumberThatFits) {
  expectReads<double>({
      {"1.5", 1.5},
      {"12", 12.0},
      {"-1e300", -1e300},
      {"true", std::nullopt},
      {R"("1.5")", std::nullopt},
  });
  // The third literal is the largest float written as a double and must be accepted; 1e39 lies
  // beyond it and is refused instead of becoming infinity.
  expectReads<float>({
      {"0.1", 0.1F},
      {"65", 65.0F},
      {"3.4028234663852886e38", FLT_MAX},
      {"1e39", std::nullopt, Kind::dataCorrupted},
      {"false", std::nullopt},
  });
}

TEST(JsonKind, BooleansAndStringsAreTheirOwnKinds) {
  expectReads<bool>(
      {{"true", true}, {"false", false}, {"1", std::nullopt}, {R"("true")", std::nullopt}});
  // An empty string is a value that was read, not a missing one.
  expectReads<std::string>(
      {{R"("x")", "x"}, {R"("")", ""}, {"5", std::nullopt}, {"{}", std::nullopt}});
}

TEST(JsonKind, LenientLookupOutsideAnObjectFindsNothing) {
  EXPECT_EQ(usableValue<std::int64_t>(nlohmann::json::array({1}), "v"), std::nullopt);
  EXPECT_EQ(usableValue<std::int64_t>(nlohmann::json::object(), "v"), std::nullopt);
}

}  // namespace
}  // namespace dajo
