#pragma once

namespace testing_support {

// True in a ThreadSanitizer build, which cannot follow GLib's own locks in its threads (the
// keyring's, GTK's and WebKit's): the tests that need them are skipped there, under CI too.
constexpr bool builtWithThreadSanitizer() {
#if defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

}  // namespace testing_support
