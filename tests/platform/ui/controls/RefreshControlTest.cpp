/*
 * Drives the refresh header and footer by calling them directly, with no scroll view around them,
 * and checks state, wording and spinner after the calls. The header is armed by drag, started by
 * pull once it is far enough, and returned to idle by endRefreshing; the footer starts loading
 * from scrolledToEnd.
 */
#include <gtest/gtest.h>

#include "platform/ui/controls/RefreshAutoFooter.h"
#include "platform/ui/controls/RefreshHeader.h"

namespace {

using platform::RefreshAutoFooter;
using platform::RefreshHeader;
using State = platform::RefreshComponent::State;

TEST(RefreshControlTest, TheHeaderSaysWhenLettingGoRefreshesAndSpinsWhileRefreshing) {
  RefreshHeader header;
  header.fitWidth(375);
  int started = 0;
  // A bare int serves as the target; this local keeps it alive for the whole test.
  const auto target = std::make_shared<int>();
  header.setRefreshingTarget(target, [&] { ++started; });
  struct Step {
    std::function<void()> act;
    State state;
    const char* title;
  };
  // The steps run in order on one header, each from the state the last one left. One point short
  // of kHeight stays idle and exactly kHeight arms it, so the limit is inclusive; going back to 10
  // disarms it.
  const Step steps[] = {
      {[] {}, State::idle, "下拉可以刷新 Pull down to refresh"},
      {[&] { header.drag(RefreshHeader::kHeight - 1); }, State::idle, "下拉可以刷新"},
      {[&] { header.drag(RefreshHeader::kHeight); }, State::pulling,
       "松开立即刷新 Release to refresh"},
      {[&] { header.drag(10); }, State::idle, "下拉可以刷新"},
      {[&] { header.drag(RefreshHeader::kHeight + 20); }, State::pulling, "松开立即刷新"},
      {[&] { header.pull(RefreshHeader::kHeight + 20); }, State::refreshing,
       "正在刷新… Refreshing…"},
      {[&] { header.endRefreshing(); }, State::idle, "下拉可以刷新"},
      {[&] {
         header.drag(RefreshHeader::kHeight);
         header.pull(20);  // let go short of the header
       },
       State::idle, "下拉可以刷新"},
  };
  for (const auto& step : steps) {
    step.act();
    EXPECT_EQ(header.state(), step.state) << step.title;
    // rfind from position 0 can match only at the start, so a step may give just the first part of
    // the title.
    EXPECT_EQ(header.stateLabel()->text()->rfind(step.title, 0), 0u)
        << *header.stateLabel()->text();
    const auto& spinner = *header.activityIndicator();
    EXPECT_EQ(!spinner.isHidden() && spinner.isAnimating(), step.state == State::refreshing)
        << step.title;
  }
  // pull ran twice, but the one at 20 points was too short to start anything.
  EXPECT_EQ(started, 1);
  // The spinner sits left of the title's text, not over it.
  header.beginRefreshing();
  const auto& label = *header.stateLabel();
  EXPECT_LT(header.activityIndicator()->frame().maxX(), label.frame().midX() - 40);
  EXPECT_GT(header.activityIndicator()->frame().minX(), 0);
  EXPECT_NE(header.lastUpdatedTimeLabel()->text()->find("最后更新"), std::string::npos);
}

TEST(RefreshControlTest, TheFooterSpinsWhileLoadingAndSaysSoInBothLanguages) {
  RefreshAutoFooter footer;
  footer.fitWidth(375);
  footer.scrolledToEnd();
  EXPECT_EQ(*footer.stateLabel()->text(), "正在加载… Loading…");
  EXPECT_FALSE(footer.activityIndicator()->isHidden());
  footer.endRefreshingWithNoMoreData();
  EXPECT_EQ(*footer.stateLabel()->text(), "已经全部加载完毕 No more data");
  EXPECT_TRUE(footer.activityIndicator()->isHidden());
}

}  // namespace
