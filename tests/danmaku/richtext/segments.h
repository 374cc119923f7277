#pragma once
// Segment lists written compactly: T(text, colour), S(a stranger's text, colour),
// I(picture, width, height, kind).

#include <string>

#include "platform/base/settings.h"

namespace segments {

inline platform::Json T(const std::string& content, const std::string& color = "") {
  platform::Json s{{"type", "txt"}, {"content", content}};
  if (!color.empty()) s["color"] = color;
  return s;
}

// A stranger's words, isolated from the application's.
inline platform::Json S(const std::string& content, const std::string& color = "") {
  platform::Json s = T(content, color);
  s["isolate"] = true;
  return s;
}

// An empty name leaves "img_name" out.
inline platform::Json I(const std::string& name, double w, double h, const std::string& kind = "") {
  platform::Json s{{"type", "img"}};
  if (!name.empty()) s["img_name"] = name;
  s["width"] = w;
  s["height"] = h;
  if (!kind.empty()) s["IMG_TYPE"] = kind;
  return s;
}

}  // namespace segments
