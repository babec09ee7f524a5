/*
 * Turns a visual-format string into layout constraints. FormatReader first reads the whole text
 * from left to right into elements and the connections between them, moving one shared cursor. It
 * then writes a constraint for each connection, followed by those for the alignment options. A
 * fault at any stage throws with its position, so the caller gets a full list or none.
 */
#include "platform/ui/controls/NSLayoutConstraint.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform {

namespace {

// Spacing of a bare "-" between two views and between a view and its superview.
constexpr double kStandardSpacing = 8;
constexpr double kStandardSuperviewSpacing = 20;

// Puts a caret under the fault on a third line. The clamp lets a fault at the end of the text
// point just past its last character.
std::string describeFault(const std::string& reason, std::string_view format,
                          std::size_t position) {
  std::string text = "cannot read layout format: " + reason + "\n" + std::string(format) + "\n";
  text.append(std::min(position, format.size()), ' ');
  text += '^';
  return text;
}

// The defaults describe views that touch, as in "[a][b]". With `standard` set, `constant` is
// ignored: the spacing depends on the neighbours, which are known only after reading.
struct Connection {
  NSLayoutRelation relation = NSLayoutRelation::equal;
  double constant = 0;
  bool standard = false;
};

// One "[name]" or "|" of the format.
struct Element {
  const UIView* view = nullptr;  // null for "|"
  std::size_t position = 0;
};

class FormatReader {
 public:
  FormatReader(std::string_view format, const NSLayoutConstraint::Metrics& metrics,
               const NSLayoutConstraint::Views& views)
      : format_(format), metrics_(metrics), views_(views) {}

  // N elements have N - 1 connections, and connection i joins elements i and i + 1.
  // "H:|-[a]->=8-[b]|" gives a.leading = holder.leading + 20, b.leading >= a.trailing + 8 and
  // holder.trailing = b.trailing.
  std::vector<NSLayoutConstraint> read(NSLayoutFormatOptions options) {
    const bool vertical = readOrientation();
    std::vector<Element> elements;
    std::vector<Connection> connections;
    elements.push_back(readElement());
    while (!atEnd()) {
      connections.push_back(readConnection());
      elements.push_back(readElement());
    }
    for (std::size_t i = 1; i + 1 < elements.size(); ++i) {
      if (!elements[i].view)
        fail("\"|\" may stand only at either end", elements[i].position);
    }
    // "||" or "|-8-|" would tie the holding view to itself.
    if (std::none_of(elements.begin(), elements.end(), [](const Element& e) { return e.view; }))
      fail("a view is expected", elements.size() > 1 ? elements[1].position : pos_);

    const auto leadingEdge = vertical ? NSLayoutAttribute::top : NSLayoutAttribute::leading;
    const auto trailingEdge = vertical ? NSLayoutAttribute::bottom : NSLayoutAttribute::trailing;
    std::vector<NSLayoutConstraint> result;
    for (std::size_t i = 0; i < connections.size(); ++i) {
      // At most one of the two is a "|" here, because the checks above rejected inner bars and
      // formats without a view.
      const Element& before = elements[i];
      const Element& after = elements[i + 1];
      const Connection& link = connections[i];
      const bool toSuperview = !before.view || !after.view;
      const double constant = link.standard
                                  ? (toSuperview ? kStandardSuperviewSpacing : kStandardSpacing)
                                  : link.constant;
      // The later item is written first in all three cases, so a positive constant is a gap toward
      // the trailing or bottom side.
      if (!before.view) {
        result.push_back(
            {after.view, leadingEdge, link.relation, nullptr, leadingEdge, 1, constant});
      } else if (!after.view) {
        result.push_back(
            {nullptr, trailingEdge, link.relation, before.view, trailingEdge, 1, constant});
      } else {
        result.push_back(
            {after.view, leadingEdge, link.relation, before.view, trailingEdge, 1, constant});
      }
    }
    // Chains each view to the one before it, skipping bars: three views give two constraints per
    // alignment.
    for (const NSLayoutAttribute alignment : alignments(options, vertical)) {
      const UIView* previous = nullptr;
      for (const Element& element : elements) {
        if (!element.view)
          continue;
        if (previous) {
          result.push_back(
              {element.view, alignment, NSLayoutRelation::equal, previous, alignment, 1, 0});
        }
        previous = element.view;
      }
    }
    return result;
  }

 private:
  [[noreturn]] void fail(const std::string& reason, std::size_t position) const {
    throw NSLayoutFormatError(reason, format_, position);
  }

  bool atEnd() const { return pos_ >= format_.size(); }
  // The '\0' at the end matches no expected character, so the readers need no end check of their
  // own.
  char peek() const { return atEnd() ? '\0' : format_[pos_]; }

  bool readOrientation() {
    // The prefix is optional, and without it the format is horizontal. Any other character before
    // the colon is a fault.
    if (format_.size() >= 2 && format_[1] == ':') {
      const char axis = format_[0];
      if (axis != 'H' && axis != 'V')
        fail("the orientation must be H or V", 0);
      pos_ = 2;
      return axis == 'V';
    }
    return false;
  }

  std::string_view readName() {
    const std::size_t start = pos_;
    // The cast is needed because the character tests are undefined for negative char values.
    if (!std::isalpha(static_cast<unsigned char>(peek())) && peek() != '_') {
      fail("a name is expected", pos_);
    }
    while (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')
      ++pos_;
    return format_.substr(start, pos_ - start);
  }

  Element readElement() {
    const std::size_t start = pos_;
    if (peek() == '|') {
      ++pos_;
      return {nullptr, start};
    }
    if (peek() != '[')
      fail("\"[\" or \"|\" is expected", pos_);
    ++pos_;
    const std::size_t nameStart = pos_;
    const std::string_view name = readName();
    const auto found = views_.find(name);
    // A name bound to a null pointer fails like an unknown one, so a null view in an Element can
    // only mean "|".
    if (found == views_.end() || !found->second) {
      fail("no view is bound to the name \"" + std::string(name) + "\"", nameStart);
    }
    if (peek() == '(')
      fail("size predicates inside a view are not supported", pos_);
    if (peek() != ']')
      fail("\"]\" is expected", pos_);
    ++pos_;
    return {found->second.get(), start};
  }

  Connection readConnection() {
    // Consumes nothing, leaving the bracket or bar for the next readElement().
    if (peek() == '[' || peek() == '|')
      return {};
    if (peek() != '-')
      fail("\"-\", \"[\" or \"|\" is expected", pos_);
    ++pos_;
    if (peek() == '[' || peek() == '|')
      return {NSLayoutRelation::equal, 0, true};
    Connection link;
    if (peek() == '(')
      fail("predicate lists are not supported", pos_);
    // The cursor moves only past characters that exist, so it stays within the size and substr()
    // cannot throw. Equality is already the default, so "==" is just skipped.
    if (format_.substr(pos_, 2) == "==") {
      pos_ += 2;
    } else if (format_.substr(pos_, 2) == ">=") {
      link.relation = NSLayoutRelation::greaterThanOrEqual;
      pos_ += 2;
    } else if (format_.substr(pos_, 2) == "<=") {
      link.relation = NSLayoutRelation::lessThanOrEqual;
      pos_ += 2;
    }
    link.constant = readConstant();
    if (peek() != '-')
      fail("\"-\" is expected after a spacing", pos_);
    ++pos_;
    return link;
  }

  double readConstant() {
    const std::size_t start = pos_;
    // A leading digit selects a number, anything else a metric name. A minus sign is neither, so a
    // negative spacing can come only from a metric.
    if (std::isdigit(static_cast<unsigned char>(peek()))) {
      while (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '.')
        ++pos_;
      double value = 0;
      const char* first = format_.data() + start;
      const char* last = format_.data() + pos_;
      const auto [end, error] = std::from_chars(first, last, value);
      // The loop also collects repeated dots; for "1.2.3" the conversion stops after "1.2", and
      // the leftover makes it a fault.
      if (error != std::errc() || end != last)
        fail("a number is expected", start);
      return value;
    }
    const std::string_view name = readName();
    const auto found = metrics_.find(name);
    if (found == metrics_.end()) {
      fail("no metric is bound to the name \"" + std::string(name) + "\"", start);
    }
    return found->second;
  }

  std::vector<NSLayoutAttribute> alignments(NSLayoutFormatOptions options, bool vertical) const {
    const auto bits = static_cast<std::uint32_t>(options);
    std::vector<NSLayoutAttribute> result;
    for (int attribute = 1; attribute <= static_cast<int>(NSLayoutAttribute::centerY);
         ++attribute) {
      if (!(bits & (1u << attribute)))
        continue;
      const auto align = static_cast<NSLayoutAttribute>(attribute);
      const bool horizontalEdge =
          align == NSLayoutAttribute::left || align == NSLayoutAttribute::right ||
          align == NSLayoutAttribute::leading || align == NSLayoutAttribute::trailing ||
          align == NSLayoutAttribute::centerX;
      // Alignment must be across the layout axis: "V:" accepts leading but rejects top, and "H:"
      // does the reverse.
      if (horizontalEdge != vertical) {
        fail("views cannot be aligned along the axis they are laid out on", 0);
      }
      result.push_back(align);
    }
    return result;
  }

  // The text and both maps are borrowed and must outlive the reader; the cursor is not reset, so
  // one reader serves one read().
  std::string_view format_;
  const NSLayoutConstraint::Metrics& metrics_;
  const NSLayoutConstraint::Views& views_;
  std::size_t pos_ = 0;
};

}  // namespace

NSLayoutFormatError::NSLayoutFormatError(const std::string& reason, std::string_view format,
                                         std::size_t position)
    : std::invalid_argument(describeFault(reason, format, position)),
      reason_(reason),
      position_(position) {}

std::vector<NSLayoutConstraint> NSLayoutConstraint::constraints(std::string_view format,
                                                                NSLayoutFormatOptions options,
                                                                const Metrics& metrics,
                                                                const Views& views) {
  return FormatReader(format, metrics, views).read(options);
}

}  // namespace platform
