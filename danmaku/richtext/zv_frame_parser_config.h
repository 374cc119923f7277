#pragma once
// Settings of one rich-text layout: the width it wraps in, the sizes of its placeholders and
// the style choices the message recipes read.

#include <cstdint>
#include <optional>

#include "platform/ui/color.h"

struct ZVFrameParserConfig {
  double width = 200;      // layout width when showType is 0
  double fontSize = 16;    // base font; text runs are always 14 pt, so only placeholders carry it
  double lineSpace = 1.0;  // space between lines
  std::optional<platform::ui::Color> textColor;  // base colour; only placeholders carry it
  bool isInLiveRoom = false;
  int64_t showType = 0;   // 0: within width; otherwise one unbounded line
  int64_t videoType = 0;  // 1: every glyph outlined in black
};
