/*
 * Feeds bytes to InputDiscipline under chosen terminal modes and compares what a program reading
 * the terminal would get. A mode is set first with setMode, then the pieces go in through take,
 * which adds the readable bytes to an output vector and keeps an unfinished line inside the
 * object. The tests therefore use one object across the pieces of a case and a new one for the
 * next case.
 */
#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <vector>

#include "tools/kly/ends/InputDiscipline.h"

namespace kly::tool {
namespace {

// Builds a mode from the two flag words under test with the control characters fixed. The inputs
// below rely on them: 0x7F erases a character, 0x15 the line, 0x17 a word, 0x04 ends the input.
// The end-of-line character is a semicolon so it can be typed plainly in a string.
SlaveTermios mode(tcflag_t iflag, tcflag_t lflag) {
  SlaveTermios t;
  t.iflag = iflag;
  t.lflag = lflag;
  t.erase = 0x7F;
  t.kill = 0x15;
  t.wordErase = 0x17;
  t.endOfFile = 0x04;
  t.endOfLine = ';';
  return t;
}

// Feeds each piece in turn and returns what the program could read after each.
std::vector<std::string> reads(InputDiscipline& discipline, const std::vector<std::string>& in) {
  std::vector<std::string> got;
  for (const auto& piece : in) {
    // A new vector per piece, so the result shows after which piece a byte became readable, not
    // just that it did at some point.
    std::vector<std::uint8_t> out;
    discipline.take({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()}, out);
    got.emplace_back(out.begin(), out.end());
  }
  return got;
}

TEST(InputDisciplineTest, ProcessesInputAsTheProgramsModeAsks) {
  struct Case {
    const char* what;
    tcflag_t iflag, lflag;
    // Both lists have the same length: one expected read, possibly empty, for each piece fed in.
    std::vector<std::string> in, read;
  };
  // Flag order shows in the results: "a\r\n" gives two line breaks with ICRNL, but one when IGNCR
  // drops the CR first. ISTRIP turns 0x8D into 0x0D before the CR rule is applied. The ERASE input
  // is split into several literals because a hex escape swallows following hex digits, so "\x7f"
  // directly before "ab" would be read as one number.
  const Case cases[] = {
      {"raw passes every byte", 0, 0, {"a\rb\n\x7f\x04"}, {"a\rb\n\x7f\x04"}},
      {"ICRNL", ICRNL, 0, {"a\r\n"}, {"a\n\n"}},
      {"IGNCR before ICRNL", IGNCR | ICRNL, 0, {"a\r\n"}, {"a\n"}},
      {"INLCR", INLCR, 0, {"a\n"}, {"a\r"}},
      {"ISTRIP makes a CR with its eighth bit a CR", ISTRIP | ICRNL, 0, {"\x8d"}, {"\n"}},
      {"a line waits for its end", 0, ICANON, {"ab", "c\n", "d"}, {"", "abc\n", ""}},
      {"ICRNL ends a canonical line", ICRNL, ICANON, {"ab\r"}, {"ab\n"}},
      {"ERASE, never past the line's start",
       0,
       ICANON,
       {"\x7f"
        "ab\x7f"
        "c\n"},
       {"ac\n"}},
      {"KILL", 0, ICANON, {"junk\x15ok\n"}, {"ok\n"}},
      {"WERASE with IEXTEN", 0, ICANON | IEXTEN, {"one two \x17three\n"}, {"one three\n"}},
      {"WERASE without IEXTEN is a byte", 0, ICANON, {"a\x17\n"}, {"a\x17\n"}},
      {"EOF ends the line and is dropped", 0, ICANON, {"ab\x04", "\x04"}, {"ab", ""}},
      {"EOL ends the line and is kept", 0, ICANON, {"ab;c"}, {"ab;"}},
  };
  for (const auto& c : cases) {
    InputDiscipline discipline;
    std::vector<std::uint8_t> none;
    discipline.setMode(mode(c.iflag, c.lflag), none);
    EXPECT_EQ(reads(discipline, c.in), c.read) << c.what;
  }
}

// Covers the two ways a line leaves the buffer without its end: a change to raw mode, and a line
// longer than the buffer.
TEST(InputDisciplineTest, LeavingCanonicalModeHandsOverTheLineAndALongLineIsNotCut) {
  InputDiscipline discipline;
  std::vector<std::uint8_t> out;
  discipline.setMode(mode(0, ICANON), out);
  EXPECT_EQ(reads(discipline, {"partial"}), std::vector<std::string>{""});
  EXPECT_EQ(discipline.held(), 7u);
  discipline.setMode(mode(0, 0), out);
  // The seven held bytes come out through setMode itself, with no line end added; a program
  // switching to raw mode does not lose what was typed before.
  EXPECT_EQ(std::string(out.begin(), out.end()), "partial");
  EXPECT_TRUE(discipline.passesThrough());

  discipline.setMode(mode(0, ICANON), out);
  const std::string longLine(InputDiscipline::kMaxLine + 10, 'x');
  const auto got = reads(discipline, {longLine});
  // At kMaxLine bytes the full buffer is handed over as if the line had ended, and the remaining
  // 10 wait as the start of the next one. Nothing is dropped.
  EXPECT_EQ(got.front().size(), InputDiscipline::kMaxLine);
  EXPECT_EQ(discipline.held(), 10u);
}

}  // namespace
}  // namespace kly::tool
