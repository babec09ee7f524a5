#pragma once

#include <chrono>
#include <string_view>

namespace dajo {

// The calling thread's name as the kernel keeps it (at most 15 characters). Asking the kernel
// is a system call, so the name is kept per thread and asked again only once `now` is a second
// past the last lookup: a thread renamed after it logged shows its new name within a second.
// The view is valid on this thread until its next call.
std::string_view callingThreadName(std::chrono::system_clock::time_point now);

}  // namespace dajo
