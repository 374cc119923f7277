#pragma once
// Rich text: runs of text, each with its own font and colour, and picture placeholders that
// stand inline in the text, laid out within a width (or on unbounded lines) with pango. The
// layout tells its suggested size and where each placeholder landed, and draws the text; the
// caller draws the pictures into the placeholder frames.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/graphics.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

typedef struct _PangoLayout PangoLayout;

namespace platform::ui {

class AttributedText {
 public:
  struct Run {
    bool isImage = false;
    std::string text;  // a text run's characters; U+FFFC for a placeholder
    Font font = Font::system(14);
    Color color = Color::black();
    Size imageSize;           // placeholder size
    double imageDescent = 0;  // how far the placeholder reaches below the baseline
    // Laid out in its own direction without turning the text around it (a stranger's words
    // beside the application's).
    bool isolated = false;
  };

  void appendText(const std::string& text, const Font& font, Color color, bool isolated = false);
  // Returns the placeholder's number (0 for the first).
  size_t appendImage(Size size, double descent = 0);
  const std::vector<Run>& runs() const { return runs_; }
  size_t imageCount() const { return imageCount_; }
  // Characters, placeholders as U+FFFC.
  std::string plainText() const;
  size_t length() const { return length_; }
  bool empty() const { return runs_.empty(); }

  double lineSpacing = 0;
  TextAlignment alignment = TextAlignment::Left;
  LineBreak lineBreak = LineBreak::WordWrap;
  // Lines run left to right whatever letter comes first (otherwise the first letter that has
  // a direction decides).
  bool leftToRight = false;

 private:
  std::vector<Run> runs_;
  size_t imageCount_ = 0;
  size_t length_ = 0;
};

class TextLayout {
 public:
  // maxWidth <= 0: no width limit (one line per paragraph).
  TextLayout(const AttributedText& text, double maxWidth);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  // The suggested size of the whole text (points, fractions kept).
  Size size() const { return size_; }
  int lineCount() const;
  // Per placeholder, in order: its character index and its frame (origin top left of the text box).
  // Found in one pass over the lines, whatever the number of placeholders.
  const std::vector<size_t>& imagePositions() const { return imagePositions_; }
  const std::vector<Rect>& imageFrames() const { return imageFrames_; }
  // The character under a point of the text box, if any.
  std::optional<size_t> characterIndexAt(Point p) const;
  // Where a character (an index of plainText()) is drawn: its leading edge and advance (negative
  // when it runs right to left), and the top and height of its run on its line; nothing past the
  // end.
  std::optional<Rect> characterFrame(size_t index) const;

  // Draws the text at `origin`; with an outline colour the glyphs get an outline reaching
  // outlineWidth / 2 beyond their edges, drawn first (colour glyphs such as emoji get none).
  // Pictures (one per placeholder, null to skip) are drawn into their frames.
  void draw(GraphicsContext& ctx, Point origin, const std::vector<ImagePtr>& images = {},
            Color outline = Color(), double outlineWidth = 2.0) const;

 private:
  PangoLayout* layout_;
  Size size_;
  std::vector<size_t> imagePositions_;
  std::vector<Rect> imageFrames_;
  std::vector<int> characterOffsets_;  // byte offset in the laid-out text of each character
};

}  // namespace platform::ui
