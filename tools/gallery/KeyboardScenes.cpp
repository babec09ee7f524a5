/*
 * Pictures a hex keyboard at three screen widths, each time at rest and with a key held down. It
 * changes the bounds of the shared main screen while it works, so the original bounds must be put
 * back before anything else uses the screen.
 */
#include "KLYBLELibrary/MRHexKeyboard.h"
#include "platform/ui/core/UIScreen.h"
#include "platform/ui/core/UITextField.h"
#include "platform/ui/core/UIWindow.h"
#include "tools/gallery/Scenes.h"

namespace gallery {

bool keyboardScenes(Gallery& gallery) {
  auto& screen = platform::UIScreen::mainScreen();
  const platform::CGRect original = screen.bounds();
  bool ok = true;
  for (const double width : {320.0, 375.0, 414.0}) {
    // The keyboard takes the main screen's width when it is made.
    screen.setBounds({0, 0, width, original.size.height});
    auto field = std::make_shared<platform::UITextField>();
    field->setText("0x1F");
    auto keyboard = std::make_shared<kly::MRHexKeyboard>(field);
    auto window = std::make_shared<platform::UIWindow>(keyboard->bounds());
    window->addSubview(keyboard);
    // The cast keeps decimals out of the file name: 320.0 gives "320", not "320.000000".
    const std::string points = std::to_string(static_cast<int>(width));
    // After a failure the later pictures are skipped, but the loop runs on to the restoring of the
    // screen.
    ok = ok && gallery.take("keyboard-" + points, "Hex keyboard",
                            "On a " + points + "-point-wide screen", *window);
    // A finger down on "5": the key shows the gray colour until it is released.
    const auto five = keyboard->buttonOriginPointForNumber(5);
    const auto size = keyboard->keySize();
    const platform::CGPoint centre{five.x + size.width / 2, five.y + size.height / 2};
    window->touchBegan(centre);
    ok = ok && gallery.take("keyboard-" + points + "-pressed", "Hex keyboard",
                            "On a " + points + "-point-wide screen, the key 5 held down", *window);
    window->touchEnded(centre);
  }
  screen.setBounds(original);
  return ok;
}

}  // namespace gallery
