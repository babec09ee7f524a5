/*
 * Holds the text, the reload handler and the three child views of the placeholder, and lets a
 * caller replace each of them. The inline setters only store what they are given.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DajoBase/Export.h"
#include "platform/ui/controls/NSLayoutConstraint.h"
#include "platform/ui/core/UIControl.h"
#include "platform/ui/core/UIImageView.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/core/UIView.h"

namespace dajo {

// Placeholder for a list with nothing to show: a picture just above the middle, a text just
// below it, and the whole area a tap target asking for a reload.
class DAJOBASE_EXPORT MH_V_EmptyDataView : public platform::UIView {
 public:
  using Handler = std::function<void()>;

  explicit MH_V_EmptyDataView(platform::CGRect frame = {});
  explicit MH_V_EmptyDataView(const platform::NSCoder& coder);

  // The reference points into the view, so it is good only while the view lives and shows the
  // current text after a change.
  virtual const std::string& emptyText() const { return emptyText_; }
  virtual void setEmptyText(std::string text);
  // Returns a copy, so a caller can run it even if the handler replaces itself during the call. It
  // may be empty, and calling an empty std::function throws.
  virtual Handler refreshData() const { return refreshData_; }
  virtual void setRefreshData(Handler handler) { refreshData_ = std::move(handler); }
  virtual std::shared_ptr<platform::UIImageView> emptyIconView();
  // Swaps the stored pointer only: the old view is not taken out of the hierarchy here, nor the
  // new one put in.
  virtual void setEmptyIconView(std::shared_ptr<platform::UIImageView> view) {
    emptyIconView_ = std::move(view);
  }
  virtual std::shared_ptr<platform::UILabel> emptyDescLabel();
  virtual void setEmptyDescLabel(std::shared_ptr<platform::UILabel> label) {
    emptyDescLabel_ = std::move(label);
  }
  virtual std::shared_ptr<platform::UIControl> controlView();
  virtual void setControlView(std::shared_ptr<platform::UIControl> control) {
    controlView_ = std::move(control);
  }

  virtual void backgroundAction();

  const std::vector<platform::NSLayoutConstraint>& constraints() const { return constraints_; }
  void layoutSubviews() override;

 private:
  void initViews();
  void addConstraints(const std::vector<platform::NSLayoutConstraint>& constraints);

  std::string emptyText_;
  Handler refreshData_;
  std::shared_ptr<platform::UIImageView> emptyIconView_;
  std::shared_ptr<platform::UILabel> emptyDescLabel_;
  std::shared_ptr<platform::UIControl> controlView_;
  std::vector<platform::NSLayoutConstraint> constraints_;
};

}  // namespace dajo
