#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/ui/controls/UIScrollViewRefresh.h"

namespace dajo {

// What the refreshing table, grid and scroll area share: a lazily made pull-down header and
// load-more footer, the two handlers, and the end operations. Every operation touches only a
// header or footer that is installed in the view's slots.
template <class ListView>
class MH_V_RefreshList : public ListView {
 public:
  using Handler = std::function<void()>;
  using ListView::ListView;

  virtual std::shared_ptr<platform::RefreshHeader> refreshHeader() {
    if (!refreshHeader_)
      refreshHeader_ = makeRefreshHeader();
    return refreshHeader_;
  }
  virtual void setRefreshHeader(std::shared_ptr<platform::RefreshHeader> header) {
    refreshHeader_ = std::move(header);
  }
  virtual std::shared_ptr<platform::RefreshAutoFooter> refreshFooter() {
    if (!refreshFooter_)
      refreshFooter_ = makeRefreshFooter();
    return refreshFooter_;
  }
  virtual void setRefreshFooter(std::shared_ptr<platform::RefreshAutoFooter> footer) {
    refreshFooter_ = std::move(footer);
  }
  virtual Handler refreshHeaderHandler() const { return refreshHeaderHandler_; }
  virtual void setRefreshHeaderHandler(Handler handler) {
    refreshHeaderHandler_ = std::move(handler);
  }
  virtual Handler refreshFooterHandler() const { return refreshFooterHandler_; }
  virtual void setRefreshFooterHandler(Handler handler) {
    refreshFooterHandler_ = std::move(handler);
  }

  virtual void endHeaderRefersh() { endRefreshing(installedHeader()); }
  virtual void endFooterRefresh() { endRefreshing(installedFooter()); }
  // Stops both spinners; the flag is accepted for the callers' sake and changes nothing.
  virtual void endErrorData(bool /*isError*/) {
    endRefreshing(installedHeader());
    endRefreshing(installedFooter());
  }

 protected:
  virtual std::shared_ptr<platform::RefreshHeader> makeRefreshHeader() {
    return std::make_shared<platform::RefreshHeader>();
  }
  virtual std::shared_ptr<platform::RefreshAutoFooter> makeRefreshFooter() {
    return std::make_shared<platform::RefreshAutoFooter>();
  }

  std::shared_ptr<platform::RefreshHeader> installedHeader() const {
    return platform::installedRefreshHeader(*this);
  }
  std::shared_ptr<platform::RefreshAutoFooter> installedFooter() const {
    return platform::installedRefreshFooter(*this);
  }

  // The load-more reset of the lists that hide the footer once there is no more to load.
  void resetFooterHiddenWhenNoMore(bool noMore) {
    const auto footer = installedFooter();
    if (!footer)
      return;
    if (noMore) {
      footer->setHidden(true);
      footer->endRefreshingWithNoMoreData();
    } else {
      footer->setHidden(false);
      footer->resetNoMoreData();
    }
  }

  void installHeader() {
    const auto header = refreshHeader();
    header->setRefreshingTarget(this->lifetime(), [this] { headerRefresh(); });
    platform::installRefreshHeader(*this, header);
  }
  // The footer stays hidden until the first load-more reset shows it.
  void installFooter() {
    const auto footer = refreshFooter();
    footer->setRefreshingTarget(this->lifetime(), [this] { footerRefresh(); });
    platform::installRefreshFooter(*this, footer);
    footer->setHidden(true);
  }

 private:
  static void endRefreshing(const std::shared_ptr<platform::RefreshComponent>& control) {
    if (control && control->isRefreshing())
      control->endRefreshing();
  }

  // A new first page is coming: the footer's state is decided again by the next reset.
  void headerRefresh() {
    if (const auto footer = installedFooter())
      footer->setHidden(true);
    if (const auto handler = refreshHeaderHandler())
      handler();
  }
  void footerRefresh() {
    if (const auto handler = refreshFooterHandler())
      handler();
  }

  std::shared_ptr<platform::RefreshHeader> refreshHeader_;
  std::shared_ptr<platform::RefreshAutoFooter> refreshFooter_;
  Handler refreshHeaderHandler_;
  Handler refreshFooterHandler_;
};

}  // namespace dajo
