/*
 * Builds CLI11 validators that return an empty string to accept a text and a message to refuse it.
 * The lambdas capture by value, because they run long after the call that made them.
 */
#include "tools/options/Validators.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kly::tool {

namespace {

// Fifteen digits keep large limits readable: 4000000 stays as it is, where plain %g would print
// 4e+06.
std::string shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

}  // namespace

CLI::Validator numberIn(double min, double max, const std::string& unit, bool whole,
                        bool aboveMin) {
  const std::string range =
      (aboveMin ? "above " + shown(min) + ", up to " : "from " + shown(min) + " to ") + shown(max) +
      (unit.empty() ? "" : " " + unit);
  const std::string kind = whole ? "a whole number" : "a number";
  return {[=](const std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            // The whole text must be consumed, so "12x" is refused. Empty text needs its own test,
            // since there the end is also the start.
            const bool parsed = !text.empty() && end == text.c_str() + text.size();
            // strtod also reads "inf" and "nan", hence the finite test. For whole numbers 2.5
            // fails, as its floor is 2.
            const bool fits = parsed && std::isfinite(value) &&
                              (aboveMin ? value > min : value >= min) && value <= max &&
                              (!whole || std::floor(value) == value);
            if (fits) {
              return {};
            }
            return "'" + text + "' is not " + kind + " " + range;
          },
          kind + ", " + range};
}

CLI::Validator notEmpty(const std::string& what) {
  return {[=](const std::string& text) -> std::string {
            return text.empty() ? "give " + what + ", not an empty text" : std::string();
          },
          ""};
}

}  // namespace kly::tool
