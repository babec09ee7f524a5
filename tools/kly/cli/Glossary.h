#pragma once

#include <string>
#include <string_view>

namespace kly::tool {

// The English for the manager's Chinese texts (its errors, log messages and console lines), so
// that every Chinese text the tool shows has its meaning beside it.

// The English for one of the manager's error texts ("已断开连接" -> "disconnected"); empty
// when the text is not one of them.
std::string englishFor(std::string_view managerText);

// `line` with the English of the message it carries added after it, in brackets; unchanged when
// it carries none.
std::string withEnglish(std::string_view line);

}  // namespace kly::tool
