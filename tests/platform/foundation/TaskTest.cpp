#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "platform/foundation/Task.h"

namespace platform {
namespace {

// A callable of `Size` bytes that counts its runs and holds `alive` while it exists.
template <std::size_t Size>
struct Counting {
  std::shared_ptr<int> alive;
  int* runs = nullptr;
  std::array<char, Size> padding{};
  void operator()() const { ++*runs; }
};

template <std::size_t Size>
void expectRunsOnceAndIsReleasedOnce() {
  auto alive = std::make_shared<int>(0);
  int runs = 0;
  {
    Task task = Counting<Size>{alive, &runs};
    EXPECT_TRUE(task);
    Task moved = std::move(task);
    EXPECT_FALSE(task);  // NOLINT(bugprone-use-after-move): a moved task is empty
    std::vector<Task> tasks;
    tasks.push_back(std::move(moved));
    tasks.reserve(64);  // moves it again
    tasks.front()();
    EXPECT_EQ(alive.use_count(), 2);
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(alive.use_count(), 1);
}

TEST(TaskTest, SmallAndLargeCallablesRunAndAreReleasedOnce) {
  expectRunsOnceAndIsReleasedOnce<8>();                        // inside the task
  expectRunsOnceAndIsReleasedOnce<Task::kInlineBytes - 16>();  // just fits
  expectRunsOnceAndIsReleasedOnce<Task::kInlineBytes>();       // on the heap
  expectRunsOnceAndIsReleasedOnce<4096>();
}

TEST(TaskTest, AssigningReleasesWhatWasHeld) {
  auto first = std::make_shared<int>(0);
  auto second = std::make_shared<int>(0);
  Task task = [first] {};
  task = [second] {};
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_EQ(second.use_count(), 2);
  task = nullptr;
  EXPECT_EQ(second.use_count(), 1);
  EXPECT_FALSE(task);
}

}  // namespace
}  // namespace platform
