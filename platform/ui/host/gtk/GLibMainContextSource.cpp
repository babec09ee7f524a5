/*
 * Lets a run loop drive GLib's default main context as one of its sources. `wait` asks GLib which
 * descriptors and timeout it needs, mirrors the descriptors into one epoll descriptor and gives
 * that to the loop to poll; `dispatch` then runs whatever is ready without blocking.
 */
#include "platform/ui/host/gtk/internal/GLibMainContextSource.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace platform {

GLibMainContextSource::GLibMainContextSource()
    : context_(g_main_context_default()), epoll_(epoll_create1(EPOLL_CLOEXEC)) {
  // Preparing and querying a context need the calling thread to own it, so ownership is held until
  // the destructor.
  g_main_context_acquire(context_);
}

GLibMainContextSource::~GLibMainContextSource() {
  g_main_context_release(context_);
  close(epoll_);
}

bool GLibMainContextSource::dispatch() {
  return g_main_context_iteration(context_, FALSE) != FALSE;
}

RunLoop::Source::Wait GLibMainContextSource::wait() const {
  gint priority = 0;
  const bool ready = g_main_context_prepare(context_, &priority) != FALSE;
  gint timeoutMs = -1;
  fds_.resize(std::max<std::size_t>(fds_.size(), 8));
  for (;;) {
    const gint needed = g_main_context_query(context_, priority, &timeoutMs, fds_.data(),
                                             static_cast<gint>(fds_.size()));
    if (needed <= static_cast<gint>(fds_.size())) {
      fds_.resize(static_cast<std::size_t>(needed));
      break;
    }
    // The query reports how many slots it needs even when they don't fit. With 8 slots and 11
    // needed, the array grows to 11 and the second query fills it.
    fds_.resize(static_cast<std::size_t>(needed));
  }
  watch(fds_);
  Wait next{epoll_, POLLIN, std::nullopt};
  if (ready)
    next.timeout = Duration::zero();
  else if (timeoutMs >= 0)
    next.timeout = std::chrono::milliseconds(timeoutMs);
  return next;
}

void GLibMainContextSource::watch(const std::vector<GPollFD>& fds) const {
  std::map<int, std::uint32_t> wanted;
  for (const auto& fd : fds) {
    std::uint32_t events = 0;
    if (fd.events & G_IO_IN)
      events |= EPOLLIN;
    if (fd.events & G_IO_OUT)
      events |= EPOLLOUT;
    if (fd.events & G_IO_PRI)
      events |= EPOLLPRI;
    // GLib may list a descriptor more than once, but epoll keeps one entry for each, so the events
    // are merged.
    wanted[fd.fd] |= events;
  }
  for (const int fd : watched_) {
    if (!wanted.contains(fd))
      epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  }
  watched_.clear();
  for (const auto& [fd, events] : wanted) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    // Modifying fails for a descriptor epoll doesn't hold, either a new one or a number closed and
    // opened again since; it is then added.
    if (epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event) != 0)
      epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    watched_.push_back(fd);
  }
}

}  // namespace platform
