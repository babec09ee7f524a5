/*
 * Checks where the empty-state view puts its picture, text label and control view in a 375 x 667
 * window, and that touches sent through the window reach its reload handler. The fixture adds the
 * view to the window and installs a handler that counts reloads, so a test has only to set text,
 * force layout and touch. Frames are read after layoutIfNeeded, because the subviews are placed
 * during layout. The last test skips the fixture and builds the view from an archive, with no
 * picture to show.
 */
#include <gtest/gtest.h>

#include "DajoBase/Views/MH_V_EmptyDataView.h"
#include "platform/ui/core/TextMetrics.h"
#include "platform/ui/core/UIWindow.h"

namespace dajo {
namespace {

using platform::CGRect;

class EmptyDataViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::UIImage::addResourceDirectory(LISTS_FIXTURES); }

  void SetUp() override {
    window->addSubview(view);
    view->setRefreshData([this] { ++reloads; });
  }

  std::shared_ptr<platform::UIWindow> window =
      std::make_shared<platform::UIWindow>(CGRect(0, 0, 375, 667));
  std::shared_ptr<MH_V_EmptyDataView> view =
      std::make_shared<MH_V_EmptyDataView>(CGRect(0, 0, 375, 667));
  int reloads = 0;
};

TEST_F(EmptyDataViewTest, PictureSitsAboveTheMiddleAndTextBelowAcrossTheWidth) {
  EXPECT_EQ(view->emptyDescLabel()->text(), std::nullopt);
  view->layoutIfNeeded();
  // The fixture picture is 120 x 90 and keeps its size.
  const double middle = 667 / 2.0;
  // With these numbers x is 127.5 and y is 233.5, so the picture ends at 323.5, ten points above
  // the middle at 333.5.
  EXPECT_EQ(view->emptyIconView()->frame(), CGRect((375 - 120) / 2.0, middle - 10 - 90, 120, 90));
  EXPECT_EQ(view->emptyIconView()->contentMode(), platform::UIViewContentMode::center);
  // The label has no text yet, so its height is zero while its position and full width are already
  // set.
  EXPECT_EQ(view->emptyDescLabel()->frame(), CGRect(0, middle + 10, 375, 0));
  EXPECT_EQ(view->controlView()->frame(), CGRect(0, 0, 375, 667));
  EXPECT_EQ(view->subviews().back(), view->controlView());

  view->setEmptyText("Nothing here");
  view->setEmptyText("Nothing here yet");
  // Requests a new pass explicitly, since layoutIfNeeded does nothing when no layout is pending.
  view->setNeedsLayout();
  view->layoutIfNeeded();
  EXPECT_EQ(view->emptyDescLabel()->text(), "Nothing here yet");
  const auto font = platform::UIFont::systemFontOfSize(15);
  EXPECT_EQ(
      view->emptyDescLabel()->frame(),
      CGRect(0, middle + 10, 375, platform::textSize("Nothing here yet", font, 375, 0).height));
}

TEST_F(EmptyDataViewTest, LongTextWrapsDownwardsFromBelowTheMiddle) {
  std::string text;
  for (int i = 0; i < 30; ++i)
    text += "nothing ";
  view->setEmptyText(text);
  view->layoutIfNeeded();
  const CGRect label = view->emptyDescLabel()->frame();
  EXPECT_EQ(label.origin.y, 667 / 2.0 + 10);
  EXPECT_EQ(label.size.width, 375);
  const auto font = platform::UIFont::systemFontOfSize(15);
  const double oneLine = platform::textSize("nothing", font, 375, 0).height;
  EXPECT_EQ(label.size.height, platform::textSize(text, font, 375, 0).height);
  // Guards the comparison above: the text must really wrap, or equal heights would say nothing
  // about several lines.
  EXPECT_GT(label.size.height, 3 * oneLine);
  EXPECT_EQ(view->emptyDescLabel()->numberOfLines(), 0);
}

TEST_F(EmptyDataViewTest, EveryTapAnywhereAsksForOneReload) {
  view->setEmptyText("Tap to reload");
  view->layoutIfNeeded();
  const platform::CGPoint places[] = {
      {view->emptyIconView()->frame().midX(), view->emptyIconView()->frame().midY()},
      {view->emptyDescLabel()->frame().midX(), view->emptyDescLabel()->frame().midY()},
      {10, 10},
  };
  int expected = 0;
  for (const auto& place : places) {
    window->touchBegan(place);
    window->touchEnded(place);
    // The expected count grows by one per place, so a tap that is lost or counted twice fails at
    // that place.
    EXPECT_EQ(reloads, ++expected) << place.x << "," << place.y;
  }

  // Clearing the handler must leave taps harmless, so the count stays where the loop left it.
  view->setRefreshData(nullptr);
  window->touchBegan({10, 10});
  window->touchEnded({10, 10});
  EXPECT_EQ(reloads, expected);
}

TEST(EmptyDataViewWithoutPicture, StillLaysOutAndTaps) {
  // No resource folder holds the picture in this process; built from an archive.
  platform::NSCoder coder;
  coder.encode("frame", CGRect(0, 0, 320, 480));
  auto view = std::make_shared<MH_V_EmptyDataView>(coder);
  int reloads = 0;
  view->setRefreshData([&] { ++reloads; });
  view->layoutIfNeeded();
  EXPECT_EQ(view->emptyIconView()->image(), nullptr);
  // A missing picture has no size, so it shrinks to a point at x = 320 / 2 and y = 480 / 2 - 10;
  // the label still starts ten points below the middle, at 250.
  EXPECT_EQ(view->emptyIconView()->frame(), CGRect(160, 230, 0, 0));
  EXPECT_EQ(view->emptyDescLabel()->frame().origin.y, 250);
  view->backgroundAction();
  EXPECT_EQ(reloads, 1);
}

}  // namespace
}  // namespace dajo
