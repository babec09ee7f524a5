#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace platform {

// Work to run later: a callable taking no arguments, moved and never copied. Captures of up to
// kInlineBytes that move without throwing are kept inside the task, so posting a report with a
// few handles and a buffer allocates nothing; larger ones are kept on the heap.
class Task {
 public:
  static constexpr std::size_t kInlineBytes = 64;

  Task() noexcept = default;
  Task(std::nullptr_t) noexcept {}
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Task> &&
                                              std::is_invocable_r_v<void, std::decay_t<F>&>>>
  Task(F&& f) {
    using Callable = std::decay_t<F>;
    if constexpr (fitsInline<Callable>) {
      ::new (static_cast<void*>(buffer_)) Callable(std::forward<F>(f));
      ops_ = &inlineOps<Callable>;
    } else {
      ::new (static_cast<void*>(buffer_)) Callable*(new Callable(std::forward<F>(f)));
      ops_ = &heapOps<Callable>;
    }
  }
  Task(Task&& other) noexcept { take(other); }
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      take(other);
    }
    return *this;
  }
  Task& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  explicit operator bool() const noexcept { return ops_ != nullptr; }
  void operator()() { ops_->invoke(buffer_); }

  void reset() noexcept {
    if (ops_ != nullptr) {
      ops_->destroy(buffer_);
      ops_ = nullptr;
    }
  }

 private:
  struct Ops {
    void (*invoke)(unsigned char* storage);
    // Moves the callable from one storage into the other, which holds none, and ends the first.
    void (*relocate)(unsigned char* from, unsigned char* to) noexcept;
    void (*destroy)(unsigned char* storage) noexcept;
  };

  template <class F>
  static constexpr bool fitsInline =
      sizeof(F) <= kInlineBytes &&
      alignof(F) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<F>;

  template <class F>
  static F& inlined(unsigned char* storage) {
    return *std::launder(reinterpret_cast<F*>(storage));
  }
  template <class F>
  static F*& held(unsigned char* storage) {
    return *std::launder(reinterpret_cast<F**>(storage));
  }

  template <class F>
  static constexpr Ops inlineOps = {
      [](unsigned char* storage) { inlined<F>(storage)(); },
      [](unsigned char* from, unsigned char* to) noexcept {
        ::new (static_cast<void*>(to)) F(std::move(inlined<F>(from)));
        inlined<F>(from).~F();
      },
      [](unsigned char* storage) noexcept { inlined<F>(storage).~F(); },
  };
  template <class F>
  static constexpr Ops heapOps = {
      [](unsigned char* storage) { (*held<F>(storage))(); },
      [](unsigned char* from, unsigned char* to) noexcept {
        ::new (static_cast<void*>(to)) F*(held<F>(from));
      },
      [](unsigned char* storage) noexcept { delete held<F>(storage); },
  };

  void take(Task& other) noexcept {
    if (other.ops_ != nullptr) {
      other.ops_->relocate(other.buffer_, buffer_);
      ops_ = other.ops_;
      other.ops_ = nullptr;
    }
  }

  alignas(std::max_align_t) unsigned char buffer_[kInlineBytes]{};
  const Ops* ops_ = nullptr;
};

}  // namespace platform
