/*
 * Checks the search that finds the byte offset of a value in JSON text from a dotted key path. It
 * must agree with what the parser keeps, so repeated keys resolve to the last one and escaped keys
 * match their decoded form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DajoBase/Models/JsonValueOffset.h"

namespace dajo {
namespace {

TEST(JsonValueOffset, FindsTheValueThatTheParsedDocumentHolds) {
  struct Case {
    std::string text;
    const char* path;
    std::optional<std::size_t> offset;
  };
  // In the first row the brace, the quoted key and the colon fill bytes 0 to 10, so the value
  // starts at 11. The row that stops after the colon also gives 11, which there equals the text
  // length, so a caller must check the bound before reading at the offset.
  const std::vector<Case> cases = {
      {R"({"user_id":12})", "user_id", 11},
      {R"( { "a" : [1,{"user_id":1}], "user_id" :	-5 } )", "user_id", 40},
      {R"({"follow":{"x":"}","from_user_id":7}})", "follow.from_user_id", 34},
      {R"({"user_id":1,"user_id":2})", "user_id", 23},          // the last of repeated keys
      {R"({"user\u005fid":3})", "user_id", 16},                 // an escaped key
      {R"({"k":"\"user_id\":1","user_id":9})", "user_id", 31},  // not inside a string
      {R"({"follow":null})", "follow.from_user_id", std::nullopt},
      {R"({"follow":{"a":1},"follow":{"b":2}})", "follow.a", std::nullopt},
      {R"({"other":1})", "user_id", std::nullopt},
      {R"([{"user_id":1}])", "user_id", std::nullopt},
      {R"({"user_id":)", "user_id", 11},  // a broken text ends the walk safely
      {R"({"user_id)", "user_id", std::nullopt},
      {"", "user_id", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsonValueOffset(c.text, c.path), c.offset) << c.text;
  }
}

}  // namespace
}  // namespace dajo
