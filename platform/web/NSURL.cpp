/*
 * Checks a text with uriparser and keeps copies of its scheme and host. The parser's result lives
 * only during URLWithString; the NSURL it returns owns its strings.
 */
#include "platform/web/NSURL.h"

#include <uriparser/Uri.h>

namespace platform {

namespace {

// Owns the parsed members of one URI.
class ParsedUri {
 public:
  // The parsed ranges point into `text`, which must outlive this object.
  explicit ParsedUri(std::string_view text) {
    const char* errorPos = nullptr;
    ok_ = uriParseSingleUriExA(&uri_, text.data(), text.data() + text.size(), &errorPos) ==
          URI_SUCCESS;
  }
  ~ParsedUri() { uriFreeUriMembersA(&uri_); }
  // A copy would free the same members twice.
  ParsedUri(const ParsedUri&) = delete;
  ParsedUri& operator=(const ParsedUri&) = delete;

  bool ok() const { return ok_; }
  const UriUriA& uri() const { return uri_; }

 private:
  UriUriA uri_{};
  bool ok_ = false;
};

// Null ends mean the part is missing; a present but empty part gives an empty string instead.
std::optional<std::string> rangeText(const UriTextRangeA& range) {
  if (range.first == nullptr || range.afterLast == nullptr)
    return std::nullopt;
  return std::string(range.first, range.afterLast);
}

}  // namespace

std::optional<NSURL> NSURL::URLWithString(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  const ParsedUri parsed(text);
  if (!parsed.ok())
    return std::nullopt;
  NSURL url;
  url.text_ = std::string(text);
  url.scheme_ = rangeText(parsed.uri().scheme);
  url.host_ = rangeText(parsed.uri().hostText);
  return url;
}

std::string describe(const NSURL& url) {
  return url.absoluteString();
}

}  // namespace platform
