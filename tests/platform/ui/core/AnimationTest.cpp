/*
 * Checks that an animation gives its properties their final values at once, while its completion
 * waits until the run loop has moved the virtual clock on by the duration.
 */
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualClock.h"
#include "platform/ui/core/UIView.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(AnimationTest, PropertiesTakeFinalValuesAndCompletionWaitsForTheDuration) {
  auto clock = std::make_shared<VirtualClock>();
  Clock::setCurrent(clock);
  auto view = std::make_shared<UIView>(CGRect(0, 0, 100, 100));
  view->setAlpha(0);
  view->setTransform(CGAffineTransform::makeScale(0.1, 0.1));
  // Optional, so that a completion not yet called differs from one called with false.
  std::optional<bool> finished;
  std::weak_ptr<UIView> weak = view;
  UIView::animateWithDuration(
      0.25,
      [&] {
        view->setAlpha(1);
        view->setTransform(CGAffineTransform::makeScale(1, 1));
      },
      [&finished](bool done) { finished = done; });
  EXPECT_EQ(view->alpha(), 1);
  EXPECT_TRUE(view->transform().isIdentity());

  RunLoop::main().runFor(240ms);
  EXPECT_FALSE(finished);
  RunLoop::main().runUntil([&] { return finished.has_value(); });
  EXPECT_EQ(finished, true);
  // The clock starts at zero and stops exactly at the deadline, without overshooting it.
  EXPECT_EQ(clock->now().time_since_epoch(), Duration(250ms));
}

}  // namespace
}  // namespace platform
