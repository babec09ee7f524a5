#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kly::tool {

// A plain text table: a header row and left-aligned columns, two blanks apart. Widths count
// what a terminal shows, so names in Chinese line up too.
class TextTable {
 public:
  explicit TextTable(std::vector<std::string> header);

  void addRow(std::vector<std::string> cells);
  void print(std::ostream& out) const;

 private:
  std::vector<std::vector<std::string>> rows_;
};

// Columns a terminal uses for the UTF-8 text (wide East Asian characters take two).
std::size_t displayWidth(const std::string& text);

}  // namespace kly::tool
