/*
 * Pins the text that describe() and formatWithDescriptions() produce for scalars, errors, bytes,
 * containers and variants. The expected strings are exact, down to indentation and quotes, so a
 * change of layout shows up here. Containers describe their elements by the same rules, with
 * quoting added for strings that would otherwise be ambiguous.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Description.h"
#include "platform/foundation/NSError.h"

namespace platform {
namespace {

TEST(Description, DescribesScalars) {
  EXPECT_EQ(describe(std::string("text with blanks")), "text with blanks");
  EXPECT_EQ(describe("literal"), "literal");
  EXPECT_EQ(describe(-42), "-42");
  // A byte is described as a number, not as the character it would stream as.
  EXPECT_EQ(describe(std::uint8_t{200}), "200");
  EXPECT_EQ(describe(1.5), "1.5");
  EXPECT_EQ(describe(true), "true");
  EXPECT_EQ(describe(NSError::make("FFF3", 1, "busy")), "FFF3 (1): busy");
  // An empty optional and a null pointer read the same; a filled one is described by its content.
  EXPECT_EQ(describe(std::optional<NSError>()), "(null)");
  EXPECT_EQ(describe(std::shared_ptr<int>()), "(null)");
  EXPECT_EQ(describe(std::make_shared<int>(3)), "3");
}

TEST(Description, DescribesDataWithItsLength) {
  EXPECT_EQ(describe(ByteData{0x0A, 0xFF, 0x00}), "{length = 3, bytes = 0x0aff00}");
  EXPECT_EQ(describe(ByteData{}), "{length = 0, bytes = 0x}");
  ByteData long_(40);
  for (std::size_t i = 0; i < long_.size(); ++i)
    long_[i] = static_cast<std::uint8_t>(i);
  // Long data is shortened to its first 16 and last 8 bytes, here 00 to 0f and 20 to 27, while the
  // length stays the full 40.
  EXPECT_EQ(describe(long_),
            "{length = 40, bytes = 0x000102030405060708090a0b0c0d0e0f ... 2021222324252627}");
}

TEST(Description, NestsContainersLikeAPropertyList) {
  const std::map<std::string, std::vector<int>> nested = {{"a", {1, 2}}, {"two words", {}}};
  EXPECT_EQ(describe(nested),
            "{\n"
            "    a = (\n"
            "        1,\n"
            "        2\n"
            "    );\n"
            "    \"two words\" = (\n"
            "    );\n"
            "}");
  // Inside a container, a string that is empty or holds blanks or quotes is quoted and escaped; x
  // needs neither.
  EXPECT_EQ(describe(std::vector<std::string>{"x", "", "say \"hi\""}),
            "(\n    x,\n    \"\",\n    \"say \\\"hi\\\"\"\n)");
  EXPECT_EQ(describe(std::map<int, bool>{}), "{\n}");
}

TEST(Description, DescribesAVariantAsTheValueItHolds) {
  using Value = std::variant<std::string, std::int64_t, ByteData>;
  const std::map<std::string, Value> advertised = {
      {"data", ByteData{0x01, 0x02}}, {"name", std::string("BX726 A")}, {"power", 4}};
  EXPECT_EQ(describe(advertised),
            "{\n"
            "    data = {length = 2, bytes = 0x0102};\n"
            "    name = \"BX726 A\";\n"
            "    power = 4;\n"
            "}");
  // Outside a container the blank calls for no quotes.
  EXPECT_EQ(describe(Value(std::string("plain text"))), "plain text");
}

TEST(Description, FillsEachMarkWithTheNextValuesDescription) {
  // Two values for three marks: the last mark stays as it is. A value without a mark, as in the
  // next line, is dropped.
  EXPECT_EQ(formatWithDescriptions("a%@ b:%@ c %@", 1, std::optional<int>()), "a1 b:(null) c %@");
  EXPECT_EQ(formatWithDescriptions("no marks", ByteData{}), "no marks");
  EXPECT_EQ(formatWithDescriptions("%@%@", "x", std::vector<int>{}), "x(\n)");
}

}  // namespace
}  // namespace platform
