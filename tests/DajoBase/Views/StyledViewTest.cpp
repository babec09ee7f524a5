/*
 * Checks that the configStyles hook runs exactly once when an object is loaded through UINib, and
 * not when it is merely constructed. The subclasses count the calls, and an archive shared by
 * views and cells supplies the data.
 */
#include <gtest/gtest.h>

#include "DajoBase/Views/XTableViewCell.h"
#include "DajoBase/Views/XView.h"
#include "platform/ui/core/UINib.h"

namespace dajo {
namespace {

using platform::NSCoder;
using platform::UINib;

class StyledView : public XView {
 public:
  using XView::XView;
  void configStyles() override {
    ++styled;
    // Holds only if the frame was decoded before the hook ran, so it checks the order as well as
    // the call.
    sawArchiveFrame = frame() == platform::CGRect(1, 2, 3, 4);
  }
  int styled = 0;
  bool sawArchiveFrame = false;
};

class StyledCell : public XTableViewCell {
 public:
  using XTableViewCell::XTableViewCell;
  void configStyles() override { ++styled; }
  int styled = 0;
};

// Carries the keys for both classes, so one archive can load a view or a cell.
NSCoder archive() {
  NSCoder coder;
  coder.encode("frame", platform::CGRect(1, 2, 3, 4));
  coder.encode("reuseIdentifier", std::string("styled"));
  return coder;
}

// A virtual call from a base constructor would not reach the subclass's override, so the hook has
// to run after construction, as a separate step of loading.
TEST(StyledViewTest, ConfigStylesRunsOnceAfterLoadingAndNeverInCode) {
  EXPECT_EQ(std::make_shared<StyledView>(platform::CGRect(0, 0, 10, 10))->styled, 0);
  EXPECT_EQ(std::make_shared<StyledView>(archive())->styled, 0);  // archive construction alone
  const auto loaded = UINib::instantiate<StyledView>(archive());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->styled, 1);
  EXPECT_TRUE(loaded->sawArchiveFrame);
}

TEST(StyledViewTest, CellsFollowTheSameRule) {
  const auto inCode =
      std::make_shared<StyledCell>(platform::UITableViewCellStyle::value1, "styled");
  EXPECT_EQ(inCode->styled, 0);
  const auto loaded = UINib::instantiate<StyledCell>(archive());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->styled, 1);
  EXPECT_EQ(loaded->reuseIdentifier(), "styled");
}

// The archive has neither a frame nor a reuse identifier, and loading must answer with null
// instead of a half-filled object.
TEST(StyledViewTest, AnUnreadableArchiveGivesNoObject) {
  NSCoder broken;
  broken.encode("alpha", std::string("opaque"));
  EXPECT_EQ(UINib::instantiate<StyledView>(broken), nullptr);
  EXPECT_EQ(UINib::instantiate<StyledCell>(broken), nullptr);
}

}  // namespace
}  // namespace dajo
