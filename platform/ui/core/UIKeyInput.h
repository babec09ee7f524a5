#pragma once

#include <string>

namespace platform {

// A responder that takes typed text: a hardware key or an input method's committed text.
class UIKeyInput {
 public:
  virtual void insertText(const std::string& text) = 0;
  virtual void deleteBackward() = 0;
  // The Return key.
  virtual void insertNewline() {}

 protected:
  ~UIKeyInput() = default;
};

}  // namespace platform
