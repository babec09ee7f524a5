#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controls/Export.h"
#include "platform/ui/core/UIImageView.h"
#include "platform/ui/core/UILabel.h"

namespace platform {

enum class UITableViewCellStyle {
  defaultStyle,  // title on the left, optional icon
  value1,        // title on the left, detail on the right, optional icon
  value2,
  subtitle,
};

// One row of a list view: a content view holding an icon, a title and (except in the default
// style) a detail label.
class PLATFORM_UI_CONTROLS_EXPORT UITableViewCell : public UIView {
 public:
  UITableViewCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier);
  // Reads the view's values and "reuseIdentifier".
  explicit UITableViewCell(const NSCoder& coder);

  UITableViewCellStyle style() const { return style_; }
  const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }
  const std::shared_ptr<UIView>& contentView() const { return contentView_; }
  const std::shared_ptr<UILabel>& textLabel() const { return textLabel_; }
  // Null in the default style.
  const std::shared_ptr<UILabel>& detailTextLabel() const { return detailTextLabel_; }
  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected) { selected_ = selected; }
  // Called before the list hands the cell out again.
  virtual void prepareForReuse() { setSelected(false); }

  // The line the list draws under the row, or none; set by the list.
  void setListSeparatorColor(std::optional<UIColor> color);

  void layoutSubviews() override;
  // The list's separator line, inset like the title.
  void draw(const CGRect& rect) override;

 private:
  void buildContent();

  UITableViewCellStyle style_;
  std::optional<std::string> reuseIdentifier_;
  std::shared_ptr<UIView> contentView_;
  std::shared_ptr<UILabel> textLabel_;
  std::shared_ptr<UILabel> detailTextLabel_;
  std::shared_ptr<UIImageView> imageView_;
  std::optional<UIColor> listSeparatorColor_;
  bool selected_ = false;
};

}  // namespace platform
