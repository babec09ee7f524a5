/*
 * Returns the calling thread's name from a cache that each thread owns, so no lock is needed.
 */
#include "DajoBase/ThreadName.h"

#include <pthread.h>

#include <array>

namespace dajo {

std::string_view callingThreadName(std::chrono::system_clock::time_point now) {
  struct Cached {
    std::array<char, 16> name{};
    std::chrono::system_clock::time_point lookedUp;
    bool known = false;
  };
  thread_local Cached cached;
  // A clock set back makes `now` earlier than the last lookup; without the final test the old name
  // would stay until the clock caught up.
  if (!cached.known || now - cached.lookedUp >= std::chrono::seconds(1) || now < cached.lookedUp) {
    // Clearing first leaves an empty name, not a stale one, if the lookup fails.
    cached.name.fill('\0');
    pthread_getname_np(pthread_self(), cached.name.data(), cached.name.size());
    cached.lookedUp = now;
    cached.known = true;
  }
  return std::string_view(cached.name.data());
}

}  // namespace dajo
