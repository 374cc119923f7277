#pragma once
// Looking into a web view's page from a test: a script's value awaited until it is the
// expected one, where an element sits in the window (to touch it), and the drawn page's pixels.

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "platform/dispatch/run_loop.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

namespace testsupport {

// The script's value as text (nothing when it failed or did not answer within the bound).
inline std::optional<std::string> scriptValue(platform::ui::WebView& web, const std::string& script) {
  auto value = std::make_shared<std::optional<std::optional<std::string>>>();
  web.evaluateJavaScript(script, [value](std::optional<std::string> v) { *value = v; });
  platform::dispatch::RunLoop::main().runUntil([&] { return value->has_value(); }, std::chrono::seconds(10));
  return value->has_value() ? **value : std::nullopt;
}

// Asks until the script's value is `expected` (the page may still be changing), up to 20 s.
inline bool waitScript(platform::ui::WebView& web, const std::string& script, const std::string& expected) {
  return platform::dispatch::RunLoop::main().runUntil([&] { return scriptValue(web, script) == expected; },
                                                      std::chrono::seconds(20));
}

// The centre of the element with that id, in the view's points.
inline std::optional<platform::ui::Point> elementCentre(platform::ui::WebView& web, const std::string& id) {
  auto v = scriptValue(web, "(function () { var r = document.getElementById('" + id +
                                "').getBoundingClientRect(); return (r.left + r.width / 2) + ' ' + (r.top + r.height / 2); })()");
  if (!v) return std::nullopt;
  std::istringstream in(*v);
  platform::ui::Point p;
  if (!(in >> p.x >> p.y)) return std::nullopt;
  return p;
}

// A tap as a finger gives it, at a point of the web view, through the window.
inline void touchAt(platform::ui::WebView& web, platform::ui::Point p) {
  auto* window = web.window();
  if (!window) return;
  const platform::ui::Point at = web.convertPointTo(p, nullptr);
  window->touchDown(at);
  window->touchUp(at);
}

// The drawn page's colour (0xAARRGGBB) at a point of the view; 0 before the first drawing.
inline uint32_t pagePixel(const platform::ui::WebView& web, double x, double y) {
  auto f = web.pagePixels();
  if (f.pixels.empty()) return 0;
  const int px = static_cast<int>(x * f.width / web.bounds().width());
  const int py = static_cast<int>(y * f.height / web.bounds().height());
  if (px < 0 || py < 0 || px >= f.width || py >= f.height) return 0;
  return f.pixels[static_cast<size_t>(py) * f.width + px];
}

// Whether two drawn pages have the same pixels in their rows [top, bottom) of points.
inline bool sameRows(const platform::ui::WebView& a, const platform::ui::WebView& b, double top, double bottom) {
  auto fa = a.pagePixels(), fb = b.pagePixels();
  if (fa.pixels.empty() || fa.width != fb.width) return false;
  const int from = static_cast<int>(top * fa.height / a.bounds().height());
  const int to = static_cast<int>(bottom * fa.height / a.bounds().height());
  if (to > fa.height || to > fb.height) return false;
  for (int y = from; y < to; ++y)
    for (int x = 0; x < fa.width; ++x)
      if (fa.pixels[static_cast<size_t>(y) * fa.width + x] != fb.pixels[static_cast<size_t>(y) * fb.width + x]) return false;
  return true;
}

}  // namespace testsupport
