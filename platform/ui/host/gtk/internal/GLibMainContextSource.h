#pragma once

#include <glib.h>

#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform {

// GLib's default main context as a source of a run loop on the same thread: the loop waits on
// one epoll descriptor that holds the descriptors GLib asks to be polled, until GLib's next
// timeout, and then lets GLib check and dispatch what is ready. Neither side polls.
class GLibMainContextSource : public RunLoop::Source {
 public:
  GLibMainContextSource();
  ~GLibMainContextSource() override;
  GLibMainContextSource(const GLibMainContextSource&) = delete;
  GLibMainContextSource& operator=(const GLibMainContextSource&) = delete;

  bool dispatch() override;
  Wait wait() const override;

 private:
  // Brings the epoll set in step with what GLib polls now.
  void watch(const std::vector<GPollFD>& fds) const;

  GMainContext* context_;
  int epoll_;
  mutable std::vector<GPollFD> fds_;
  mutable std::vector<int> watched_;
};

}  // namespace platform
