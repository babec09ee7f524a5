/*
 * Paints views into PNG files in one folder and remembers each picture that was written, so that
 * the HTML contact sheet can be built from the list afterwards. A window goes through a temporary
 * window host, any other view straight to the view renderer. Both paths record the picture only
 * after its file is written, so the index has to come after the last picture and lists them in the
 * order taken.
 */
#include "tools/gallery/Gallery.h"

#include <fstream>

#include "platform/ui/core/UIScreen.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/render/ViewRenderer.h"

namespace gallery {

namespace {

// Works character by character on the input, so the & of an entity just added is not escaped
// again: a<b becomes a&lt;b.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

Gallery::Gallery(std::filesystem::path folder, platform::CGFloat scale)
    : folder_(std::move(folder)), scale_(scale) {}

bool Gallery::take(const std::string& name, const std::string& section, const std::string& caption,
                   platform::UIView& view) {
  const std::string file = name + ".png";
  // A window is shown as a window system would show it, through a host of its own.
  if (auto* window = dynamic_cast<platform::UIWindow*>(&view)) {
    // The host gives the screen the window's size; the gallery's screen stays as it was.
    auto& screen = platform::UIScreen::mainScreen();
    // A copy, taken before the host changes the screen.
    const auto bounds = screen.bounds();
    // The window must already be owned by a shared_ptr, since the host is given a shared pointer
    // to it.
    const auto shown = std::static_pointer_cast<platform::UIWindow>(window->shared_from_this());
    bool written = false;
    {
      // Framed as on a phone: the status bar's strip at the top.
      platform::WindowHost host(shown, window->bounds().size, scale_);
      host.update();
      written = host.frame().writePNG(folder_ / file);
    }
    // Put back before the result is tested, so a failed write restores the screen too.
    screen.setBounds(bounds);
    if (!written)
      return false;
  } else if (!platform::renderViewToPNG(view, scale_, folder_ / file)) {
    return false;
  }
  pictures_.push_back({file, section, caption, view.bounds().size});
  return true;
}

bool Gallery::writeIndex() const {
  std::ofstream out(folder_ / "index.html");
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<title>App base gallery</title>\n<style>\n"
      << "body { font-family: sans-serif; margin: 24px; background: #eee; }\n"
      << "section { display: flex; flex-wrap: wrap; gap: 16px; }\n"
      << "figure { margin: 0; padding: 8px; background: #fff; border: 1px solid #ccc; }\n"
      << "figcaption { max-width: 375px; font-size: 13px; margin-top: 6px; }\n"
      << "img { display: block; border: 1px solid #ddd; }\n"
      << "</style>\n</head>\n<body>\n<h1>App base gallery</h1>\n"
      << "<p>Each picture is painted at " << scale_
      << "&times; and shown at its size in points.</p>\n";
  std::string section;
  for (const auto& picture : pictures_) {
    // Only neighbours are grouped: sections A, A, B, A give three headings, so the pictures of one
    // section should be taken in a row.
    if (picture.section != section) {
      if (!section.empty())
        out << "</section>\n";
      section = picture.section;
      out << "<h2>" << escaped(section) << "</h2>\n<section>\n";
    }
    out << "<figure><img src=\"" << escaped(picture.file) << "\" width=\"" << picture.size.width
        << "\" height=\"" << picture.size.height << "\" alt=\"" << escaped(picture.caption)
        << "\"><figcaption>" << escaped(picture.caption) << "</figcaption></figure>\n";
  }
  if (!section.empty())
    out << "</section>\n";
  out << "</body>\n</html>\n";
  // Closing flushes the buffer, so a failure that shows only now still reaches the result, as does
  // a file that could not be opened.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace gallery
