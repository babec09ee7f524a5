#pragma once

#include <string>
#include <vector>

#include "tools/kly/gateway/RestartPolicy.h"

namespace kly::tool {

// One option of a chip's own command line, named by its long name without the dashes.
struct ChipOption {
  enum class Form {
    values,   // --key VALUE, once for each value
    flagOn,   // --key
    flagOff,  // not given, even where every chip's options have it
  };
  std::string key;
  Form form = Form::values;
  std::vector<std::string> values;
  std::string where;  // where it was written, for messages ("gateway.toml:12")
};

// One chip a gateway serves: its name, which tags every event of it, and its own options.
struct GatewayChip {
  std::string name;
  std::vector<ChipOption> options;  // by key, `to` first where the chip's name stands for it
  std::string where;
};

// The chips a gateway serves and how it restarts them.
struct GatewayPlan {
  std::vector<GatewayChip> chips;  // a file's by name, then those of the command line
  RestartPolicy::Settings restart;
};

}  // namespace kly::tool
