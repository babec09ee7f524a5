#include "DajoBase/Models/JsonValueOffset.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace dajo {

namespace {

// Walks a JSON text by hand; every read is bounds-checked, so a text that is not JSON after all
// ends the walk rather than anything worse.
class Walker {
 public:
  explicit Walker(std::string_view text) : text_(text) {}

  // Skips the value here; where `keys` lead inside it, if anywhere.
  std::optional<std::size_t> value(const std::vector<std::string_view>& keys, std::size_t depth) {
    skipBlanks();
    if (depth == keys.size()) {
      const std::size_t start = at_;
      skipValue();
      return start;
    }
    if (peek() != '{') {
      skipValue();
      return std::nullopt;
    }
    ++at_;
    std::optional<std::size_t> found;
    while (true) {
      skipBlanks();
      if (peek() != '"') {
        ++at_;  // the closing brace, or the end of a broken text
        return found;
      }
      const std::string key = string();
      skipBlanks();
      ++at_;  // ':'
      if (key == keys[depth]) {
        found = value(keys, depth + 1);
      } else {
        skipValue();
      }
      skipBlanks();
      if (peek() == ',')
        ++at_;
    }
  }

 private:
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  void skipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  // The string that starts here, its escapes read.
  std::string string() {
    const std::size_t start = at_++;
    bool escaped = false;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\') {
        escaped = true;
        ++at_;
      }
      ++at_;
    }
    ++at_;
    const std::string_view raw = text_.substr(start, std::min(at_, text_.size()) - start);
    if (!escaped)
      return std::string(raw.substr(1, raw.size() >= 2 ? raw.size() - 2 : 0));
    const auto decoded = nlohmann::json::parse(raw, nullptr, false);
    return decoded.is_string() ? decoded.get<std::string>() : std::string();
  }

  void skipValue() {
    skipBlanks();
    int depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        string();
      } else if (c == '{' || c == '[') {
        ++depth;
        ++at_;
      } else if (c == '}' || c == ']') {
        if (depth == 0)
          return;
        --depth;
        ++at_;
      } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
        return;
      } else {
        ++at_;
      }
      if (depth == 0 && (c == '"' || c == '}' || c == ']'))
        return;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::size_t> jsonValueOffset(std::string_view text, std::string_view codingPath) {
  std::vector<std::string_view> keys;
  while (!codingPath.empty()) {
    const std::size_t dot = codingPath.find('.');
    keys.push_back(codingPath.substr(0, dot));
    codingPath.remove_prefix(dot == std::string_view::npos ? codingPath.size() : dot + 1);
  }
  return Walker(text).value(keys, 0);
}

}  // namespace dajo
