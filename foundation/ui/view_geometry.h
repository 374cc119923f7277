#pragma once
// Frame accessors on any view (two families used by different screens) and small queries
// over a view's direct subviews.

#include <string_view>

#include "platform/ui/view.h"

namespace zv {

using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::View;

// The "convenience" family.
Point frameOrigin(const View& v);
void setFrameOrigin(View& v, Point p);
Size frameSize(const View& v);
void setFrameSize(View& v, Size s);
double frameX(const View& v);
void setFrameX(View& v, double x);
double frameY(const View& v);
void setFrameY(View& v, double y);
double frameRight(const View& v);
void setFrameRight(View& v, double right);  // moves: x = right - width
double frameBottom(const View& v);
void setFrameBottom(View& v, double bottom);  // moves: y = bottom - height
double frameWidth(const View& v);
void setFrameWidth(View& v, double w);
double frameHeight(const View& v);
void setFrameHeight(View& v, double h);
// A direct subview that is this very view.
bool containsSubView(const View& v, const View* subview);
// A direct subview of exactly the named class (subclasses do not count).
bool containsSubViewOfClassType(const View& v, std::string_view className);

// The "geometry" family.
Point oorigin(const View& v);
void setOorigin(View& v, Point p);
Size ssize(const View& v);
void setSsize(View& v, Size s);
double ttop(const View& v);
void setTtop(View& v, double y);
double lleft(const View& v);
void setLleft(View& v, double x);
double hheight(const View& v);
void setHheight(View& v, double h);
double wwidth(const View& v);
void setWwidth(View& v, double w);
double bbottom(const View& v);
void setBbottom(View& v, double bottom);
double rright(const View& v);
void setRright(View& v, double right);
Point bbottomRight(const View& v);
Point bbottomLeft(const View& v);
Point ttopRight(const View& v);
// Adds the offsets to the view's centre.
void moveBy(View& v, Point delta);
// Multiplies width and height, origin kept.
void scaleBy(View& v, double factor);
// Shrinks the frame proportionally to fit the size (never grows), origin kept.
void fitInSize(View& v, Size size);

}  // namespace zv
