#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "DajoBase/Export.h"
#include "DajoBase/Views/MH_V_RefreshList.h"
#include "platform/ui/controls/UITableView.h"
#include "platform/ui/core/UIColor.h"
#include "platform/ui/core/UIFont.h"

namespace dajo {

// A table list with pull-down refresh and load-more, styled header and footer, and a
// no-more-data footer that shows only once the list holds `minNumberToShowNoMore` items.
class DAJOBASE_EXPORT MH_V_RefreshTableView : public MH_V_RefreshList<platform::UITableView> {
 public:
  explicit MH_V_RefreshTableView(
      platform::CGRect frame = {},
      platform::UITableViewStyle style = platform::UITableViewStyle::plain);

  // The styling values are read when the header or footer is made; set them before first use.
  virtual std::int64_t minNumberToShowNoMore() const { return minNumberToShowNoMore_; }
  virtual void setMinNumberToShowNoMore(std::int64_t value) { minNumberToShowNoMore_ = value; }
  virtual platform::UIColor defaultRefreshHeaderTextColor() const {
    return defaultRefreshHeaderTextColor_;
  }
  virtual void setDefaultRefreshHeaderTextColor(platform::UIColor color) {
    defaultRefreshHeaderTextColor_ = color;
  }
  virtual std::optional<platform::UIColor> defaultRefreshFooterTextColor() const {
    return defaultRefreshFooterTextColor_;
  }
  virtual void setDefaultRefreshFooterTextColor(std::optional<platform::UIColor> color) {
    defaultRefreshFooterTextColor_ = color;
  }
  virtual platform::UIFont defaultRefreshHeaderTitleFontSize() const {
    return defaultRefreshHeaderTitleFontSize_;
  }
  virtual void setDefaultRefreshHeaderTitleFontSize(const platform::UIFont& font) {
    defaultRefreshHeaderTitleFontSize_ = font;
  }
  virtual platform::UIFont defaultRefreshHeaderTimeFontSize() const {
    return defaultRefreshHeaderTimeFontSize_;
  }
  virtual void setDefaultRefreshHeaderTimeFontSize(const platform::UIFont& font) {
    defaultRefreshHeaderTimeFontSize_ = font;
  }

  virtual void setTableViewRefreshHeader() { installHeader(); }
  virtual void setTableViewRefreshFooter() { installFooter(); }
  virtual void hideFooter();
  // Shows the footer again: in its no-more-data state when `noMore` (hidden while the list
  // holds fewer than minNumberToShowNoMore items), otherwise ready to load more.
  virtual void resetLoadMoreData(bool noMore, std::int64_t total);

 protected:
  std::shared_ptr<platform::RefreshHeader> makeRefreshHeader() override;
  std::shared_ptr<platform::RefreshAutoFooter> makeRefreshFooter() override;

 private:
  std::int64_t minNumberToShowNoMore_;
  platform::UIColor defaultRefreshHeaderTextColor_;
  std::optional<platform::UIColor> defaultRefreshFooterTextColor_;
  platform::UIFont defaultRefreshHeaderTitleFontSize_;
  platform::UIFont defaultRefreshHeaderTimeFontSize_;
};

}  // namespace dajo
