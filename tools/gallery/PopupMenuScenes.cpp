/*
 * Pictures a popup menu on the main window, once for each row of a table that varies the anchor
 * point, preferred side, theme, icons and number of titles. For each shot a plain page is laid
 * first, the menu is shown over it, the picture is taken and the window is emptied. The window is
 * shared by all the shots, so whatever stayed in it would appear in the next picture.
 */
#include "DajoBase/PopupMenu.h"
#include "DajoBase/Views/ScreenGeometry.h"
#include "platform/ui/core/UILabel.h"
#include "platform/ui/core/UIWindow.h"
#include "tools/gallery/Scenes.h"

namespace gallery {

namespace {

using dajo::PopupMenu;
using dajo::PopupMenuPriorityDirection;
using dajo::PopupMenuType;
using platform::CGPoint;
using platform::CGRect;
using platform::UIColor;

const std::vector<std::string> kTitles = {"扫描设备", "连接", "串口设置", "发送文件"};

// A plain page under the menu, with a marker where the arrow points.
void layPage(platform::UIWindow& window, CGPoint point) {
  auto page = std::make_shared<platform::UIView>(window.bounds());
  page->setBackgroundColor(UIColor::colorWithWhite(0.94, 1));
  auto heading = std::make_shared<platform::UILabel>(CGRect(16, 24, 343, 24));
  heading->setText("Popup menu");
  heading->setFont(platform::UIFont::boldSystemFontOfSize(20));
  page->addSubview(heading);
  // Shifted back by half its size to centre it on the point: for (187, 120) the origin is (184,
  // 117). The corner radius of 3 makes the 6-point square a circle.
  auto marker = std::make_shared<platform::UIView>(CGRect(point.x - 3, point.y - 3, 6, 6));
  marker->setBackgroundColor(UIColor::redColor());
  marker->layer().setCornerRadius(3);
  page->addSubview(marker);
  window.addSubview(page);
}

// Empties the window completely, the menu as well as the page. The list of subviews is read afresh
// on each turn, since every removal changes it.
void clear(platform::UIWindow& window) {
  while (!window.subviews().empty())
    window.subviews().back()->removeFromSuperview();
}

struct MenuShot {
  const char* name = "";
  const char* caption = "";
  // Serves both as the menu's anchor and as the place of the red marker, so a picture shows
  // whether the arrow meets the point.
  CGPoint point;
  PopupMenuPriorityDirection priority = PopupMenuPriorityDirection::top;
  PopupMenuType type = PopupMenuType::defaultWhite;
  bool withIcons = false;
  int rows = 3;
};

}  // namespace

bool popupMenuScenes(Gallery& gallery) {
  const auto window = dajo::mainWindow();
  // One fewer than the four titles of the shot that uses them, so its last row has no icon of its
  // own.
  const std::vector<std::string> icons = {"default_hud_success", "default_navgation_more.png",
                                          "default_navgation_back"};
  // The values are matched to the fields by position, so a field added in the middle of MenuShot
  // needs a value in every row here.
  const MenuShot shots[] = {
      {"popup-top",
       "Arrow on the top edge, the menu below the point; the last row has no separator",
       {187, 120},
       PopupMenuPriorityDirection::top,
       PopupMenuType::defaultWhite,
       false,
       3},
      {"popup-bottom",
       "Arrow on the bottom edge, the menu above the point",
       {187, 520},
       PopupMenuPriorityDirection::bottom,
       PopupMenuType::defaultWhite,
       false,
       3},
      {"popup-left",
       "Arrow on the left edge, the menu to the right of the point",
       {60, 300},
       PopupMenuPriorityDirection::left,
       PopupMenuType::defaultWhite,
       false,
       3},
      {"popup-right",
       "Arrow on the right edge, the menu to the left of the point",
       {315, 300},
       PopupMenuPriorityDirection::right,
       PopupMenuType::defaultWhite,
       false,
       3},
      {"popup-left-edge",
       "Near the left screen edge: pushed against the margin, the arrow moves",
       {24, 120},
       PopupMenuPriorityDirection::top,
       PopupMenuType::defaultWhite,
       false,
       3},
      {"popup-right-edge",
       "Near the right screen edge: pushed against the margin, the arrow moves",
       {356, 120},
       PopupMenuPriorityDirection::top,
       PopupMenuType::defaultWhite,
       false,
       3},
      {"popup-flipped",
       "No room below: the top preference flips to an arrow on the bottom edge",
       {187, 640},
       PopupMenuPriorityDirection::top,
       PopupMenuType::defaultWhite,
       false,
       3},
      {"popup-icons",
       "Rows with icons: three icons for four titles",
       {187, 120},
       PopupMenuPriorityDirection::top,
       PopupMenuType::defaultWhite,
       true,
       4},
      {"popup-dark",
       "The dark theme",
       {187, 120},
       PopupMenuPriorityDirection::top,
       PopupMenuType::dark,
       false,
       3},
      {"popup-scrolling",
       "Eight titles: five rows show and the list scrolls",
       {187, 120},
       PopupMenuPriorityDirection::top,
       PopupMenuType::defaultWhite,
       false,
       8},
      {"popup-none",
       "No preferred side: no arrow, the menu opens below the point",
       {187, 120},
       PopupMenuPriorityDirection::none,
       PopupMenuType::defaultWhite,
       false,
       3},
  };
  for (const auto& shot : shots) {
    // Laid before the menu is shown, so that the page lies beneath it.
    layPage(*window, shot.point);
    std::vector<std::string> titles;
    titles.reserve(static_cast<std::size_t>(shot.rows));
    // Rows beyond the fixed titles get numbered ones: with 8 rows, the first four come from
    // kTitles and the rest are "Item 5" to "Item 8".
    for (int i = 0; i < shot.rows; ++i)
      titles.push_back(i < static_cast<int>(kTitles.size()) ? kTitles[static_cast<std::size_t>(i)]
                                                            : "Item " + std::to_string(i + 1));
    PopupMenu::showAtPoint(shot.point, titles,
                           shot.withIcons ? PopupMenu::Icons(icons) : std::nullopt, 140,
                           PopupMenu::DidSelectRow{}, [&](PopupMenu& menu) {
                             // The callback captures the shot by reference, so it must run before
                             // this turn of the loop ends.
                             menu.setPriorityDirection(shot.priority);
                             menu.setType(shot.type);
                             menu.setIsShowShadow(true);
                             menu.setArrowPosition(22);  // side arrows point at the first row
                           });
    // The result is kept so that the window is emptied even when the picture failed, before the
    // early return.
    const bool taken = gallery.take(shot.name, "Popup menu", shot.caption, *window);
    clear(*window);
    if (!taken)
      return false;
  }
  return true;
}

}  // namespace gallery
