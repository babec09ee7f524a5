/*
 * Runs one set of refresh tests against the table, the grid and the scroll area. makeList builds a
 * view of the requested kind and wraps its differently named operations in the std::function
 * members of List, so the test bodies need no knowledge of the concrete class. Tests then install
 * the header or footer, simulate a pull or a scroll to the end, and read the resulting state from
 * the controls found on the view. Installation comes first in most tests, because the controls
 * cannot be looked up before it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DajoBase/Views/MH_V_RefreshCollectionView.h"
#include "DajoBase/Views/MH_V_RefreshScrollView.h"
#include "DajoBase/Views/MH_V_RefreshTableView.h"

namespace dajo {
namespace {

using platform::RefreshComponent;
using State = RefreshComponent::State;

// One list view of any of the three kinds, driven through the operations they share in
// meaning if not in name.
struct List {
  // Kept as the base type, which is all that the header and footer lookups need.
  std::shared_ptr<platform::UIScrollView> view;
  std::function<void()> installHeader;
  std::function<void()> installFooter;
  // The total matters to the table alone; the grid and scroll versions drop it.
  std::function<void(bool noMore, std::int64_t total)> reset;
  std::function<void()> hide;  // empty for the scroll area, which has no hide operation
  std::function<void(bool)> endErrorData;
  std::function<void()> endHeader;
  std::function<void()> endFooter;
  std::function<void(std::function<void()>)> onHeader;
  std::function<void(std::function<void()>)> onFooter;

  // Looks the header up on the view at each call, so it reports what is installed now and gives
  // null before installation.
  std::shared_ptr<platform::RefreshHeader> header() const {
    return platform::installedRefreshHeader(*view);
  }
  std::shared_ptr<platform::RefreshAutoFooter> footer() const {
    return platform::installedRefreshFooter(*view);
  }
};

// Binds the operations that have the same name in all three classes. Each lambda holds its own
// shared pointer, so the view lives until the List and all copies of these functions are gone.
template <class View>
void bindShared(List& list, const std::shared_ptr<View>& v) {
  list.view = v;
  list.endErrorData = [v](bool isError) { v->endErrorData(isError); };
  list.endHeader = [v] { v->endHeaderRefersh(); };
  list.endFooter = [v] { v->endFooterRefresh(); };
  list.onHeader = [v](std::function<void()> h) { v->setRefreshHeaderHandler(std::move(h)); };
  list.onFooter = [v](std::function<void()> h) { v->setRefreshFooterHandler(std::move(h)); };
}

enum class Kind { table, grid, scroll };

std::string kindName(Kind kind) {
  switch (kind) {
    case Kind::table:
      return "table";
    case Kind::grid:
      return "grid";
    case Kind::scroll:
      return "scroll";
  }
  // Reached only for a value outside the enumeration; it also gives the function a return on every
  // path.
  return {};
}

// The threshold is applied to the table only; for the other kinds the argument has no effect. The
// scroll branch leaves hide empty, so callers must test it or leave that kind out.
List makeList(Kind kind, std::int64_t minNumberToShowNoMore = 1) {
  const platform::CGRect frame(0, 0, 375, 600);
  List list;
  if (kind == Kind::table) {
    auto v = std::make_shared<MH_V_RefreshTableView>(frame);
    v->setMinNumberToShowNoMore(minNumberToShowNoMore);
    bindShared(list, v);
    list.installHeader = [v] { v->setTableViewRefreshHeader(); };
    list.installFooter = [v] { v->setTableViewRefreshFooter(); };
    list.reset = [v](bool noMore, std::int64_t total) { v->resetLoadMoreData(noMore, total); };
    list.hide = [v] { v->hideFooter(); };
  } else if (kind == Kind::grid) {
    auto v = std::make_shared<MH_V_RefreshCollectionView>(frame);
    bindShared(list, v);
    list.installHeader = [v] { v->setTableViewRefreshHeader(); };
    list.installFooter = [v] { v->setTableViewRefreshFooter(); };
    list.reset = [v](bool noMore, std::int64_t) { v->resetLoadMoreData(noMore); };
    list.hide = [v] { v->hideFooterRefresh(); };
  } else {
    auto v = std::make_shared<MH_V_RefreshScrollView>(frame);
    bindShared(list, v);
    list.installHeader = [v] { v->setScrollViewRefreshHeader(); };
    list.installFooter = [v] { v->setScrollViewRefreshFooter(); };
    list.reset = [v](bool noMore, std::int64_t) { v->resetLoadMoreData(noMore); };
  }
  return list;
}

constexpr Kind kAllKinds[] = {Kind::table, Kind::grid, Kind::scroll};

TEST(RefreshListTest, FooterVisibilityAfterAReset) {
  struct Case {
    Kind kind;
    std::int64_t threshold;
    bool noMore;
    std::int64_t total;
    bool hidden;
    State state;
  };
  // Visibility and state are separate results: with threshold 10 and total 9 the footer is hidden,
  // yet its state is still noMoreData. With total 10 the state is the same and the footer shows,
  // so the threshold itself counts as enough.
  const Case cases[] = {
      // The table shows "no more data" only once the list holds enough items.
      {Kind::table, 1, true, 0, true, State::noMoreData},
      {Kind::table, 1, true, 1, false, State::noMoreData},
      {Kind::table, 10, true, 9, true, State::noMoreData},
      {Kind::table, 10, true, 10, false, State::noMoreData},
      {Kind::table, 10, true, 11, false, State::noMoreData},
      {Kind::table, 10, false, 0, false, State::idle},
      // The grid and the scroll area always hide it.
      {Kind::grid, 1, true, 100, true, State::noMoreData},
      {Kind::grid, 1, false, 0, false, State::idle},
      {Kind::scroll, 1, true, 100, true, State::noMoreData},
      {Kind::scroll, 1, false, 0, false, State::idle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kindName(c.kind) + " threshold " + std::to_string(c.threshold) + " noMore " +
                 std::to_string(c.noMore) + " total " + std::to_string(c.total));
    List list = makeList(c.kind, c.threshold);
    list.installFooter();
    // Start from the opposite state, so that the reset has to leave it.
    list.reset(!c.noMore, 1000);
    list.reset(c.noMore, c.total);
    // The footer is fetched again from the view, so this also shows that the resets left one
    // installed.
    EXPECT_EQ(list.footer()->isHidden(), c.hidden);
    EXPECT_EQ(list.footer()->state(), c.state);
  }
}

TEST(RefreshListTest, FooterLoadsOnlyWhenShownAndIdle) {
  for (const Kind kind : kAllKinds) {
    SCOPED_TRACE(kindName(kind));
    List list = makeList(kind);
    int loads = 0;
    // The handler is set before the footer is installed, so it must still reach the footer that
    // installation puts in place.
    list.onFooter([&] { ++loads; });
    list.installFooter();
    EXPECT_TRUE(list.footer()->isHidden());
    // A freshly installed footer is hidden, and reaching the end must not load until a reset has
    // shown it.
    list.footer()->scrolledToEnd();
    EXPECT_EQ(loads, 0);

    // A reset with more data to come is what shows the footer and lets it load.
    list.reset(false, 0);
    list.footer()->scrolledToEnd();
    list.footer()->scrolledToEnd();  // already loading
    EXPECT_EQ(loads, 1);
    // Ending the load returns the footer to idle; without this step the next scroll would be
    // ignored like the repeated one above.
    list.endFooter();
    EXPECT_EQ(list.footer()->state(), State::idle);
    list.footer()->scrolledToEnd();
    EXPECT_EQ(loads, 2);

    list.reset(true, 100);
    list.reset(false, 0);  // leaves no-more-data: loading works again
    list.footer()->scrolledToEnd();
    EXPECT_EQ(loads, 3);
  }
}

TEST(RefreshListTest, PullHidesAShownFooterBeforeTheHandlerRuns) {
  for (const Kind kind : kAllKinds) {
    SCOPED_TRACE(kindName(kind));
    List list = makeList(kind);
    list.installHeader();
    list.installFooter();
    list.reset(false, 0);
    // Stays empty until the handler runs, which separates "not called" from "called while the
    // footer was visible".
    std::optional<bool> footerHiddenInHandler;
    list.onHeader([&] { footerHiddenInHandler = list.footer()->isHidden(); });

    list.header()->pull(platform::RefreshHeader::kHeight - 1);  // not far enough
    // Tests whether the optional holds a value, not the value in it: one point short of kHeight
    // must not start a refresh.
    EXPECT_FALSE(footerHiddenInHandler);
    list.header()->pull(platform::RefreshHeader::kHeight);
    // Needs both a handler call and a footer already hidden at that moment; hiding it after the
    // call would store false.
    EXPECT_EQ(footerHiddenInHandler, true);
    EXPECT_TRUE(list.header()->isRefreshing());
    list.endHeader();
    EXPECT_FALSE(list.header()->isRefreshing());
  }
}

TEST(RefreshListTest, EndErrorDataStopsBothWhateverTheFlag) {
  for (const Kind kind : kAllKinds) {
    // Both flag values share the same expectations, so the flag must not decide whether loading
    // stops.
    for (const bool isError : {false, true}) {
      SCOPED_TRACE(kindName(kind) + (isError ? " error" : " no error"));
      List list = makeList(kind);
      list.installHeader();
      list.installFooter();
      list.reset(false, 0);
      // The footer has to start loading before the pull, because the pull hides it and a hidden
      // footer does not load.
      list.footer()->scrolledToEnd();
      list.header()->pull(100);  // hides the footer, which keeps loading
      // Both controls must be busy here, or the checks after endErrorData would pass without
      // proving anything.
      ASSERT_TRUE(list.header()->isRefreshing());
      ASSERT_TRUE(list.footer()->isRefreshing());

      list.endErrorData(isError);
      EXPECT_FALSE(list.header()->isRefreshing());
      EXPECT_FALSE(list.footer()->isRefreshing());
      EXPECT_TRUE(list.footer()->isHidden());  // left as it was
    }
  }
}

TEST(RefreshListTest, NothingHappensBeforeInstall) {
  for (const Kind kind : kAllKinds) {
    SCOPED_TRACE(kindName(kind));
    List list = makeList(kind);
    // These calls have no control to act on, and must neither fail nor create one.
    list.reset(true, 100);
    // Calling an empty std::function throws std::bad_function_call, so the scroll area has to be
    // skipped.
    if (list.hide)
      list.hide();
    list.endHeader();
    list.endFooter();
    list.endErrorData(true);
    EXPECT_EQ(list.header(), nullptr);
    EXPECT_EQ(list.footer(), nullptr);

    list.installHeader();
    list.installFooter();
    // The earlier reset(true, 100) is not remembered: the footer starts idle and hidden, as if no
    // reset had been made.
    EXPECT_EQ(list.footer()->state(), State::idle);
    EXPECT_TRUE(list.footer()->isHidden());
    EXPECT_EQ(list.header()->state(), State::idle);
  }
}

TEST(RefreshListTest, HideFooterHidesAShownFooter) {
  // The scroll area is left out because its hide function is empty.
  for (const Kind kind : {Kind::table, Kind::grid}) {
    SCOPED_TRACE(kindName(kind));
    List list = makeList(kind);
    list.installFooter();
    list.reset(false, 0);
    // Makes sure the footer was visible first, since an installed footer starts out hidden.
    ASSERT_FALSE(list.footer()->isHidden());
    list.hide();
    EXPECT_TRUE(list.footer()->isHidden());
  }
}

TEST(RefreshListTest, ControlsOutlivingTheirListCallNothing) {
  std::shared_ptr<platform::RefreshHeader> header;
  int calls = 0;
  {
    // The list and its lambdas hold the only owners of the table in this test, so leaving the
    // block releases the table while the header lives on.
    List list = makeList(Kind::table);
    list.onHeader([&] { ++calls; });
    list.installHeader();
    header = list.header();
  }
  // The pull is far enough to refresh, but the handler belonged to the table, so the count must
  // stay at zero.
  header->pull(100);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace dajo
