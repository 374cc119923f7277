/*
 * Builds a rise path as two cubic curves that meet at the midpoint. The config holds shared state:
 * each call adds the x stored by the previous call to its middle x, then stores its own end x
 * there.
 */
#include "live/abstract_path_animator.h"

using platform::ui::Path;
using platform::ui::Point;
using platform::ui::Rect;

Path AbstractPathAnimator::createPath(int start, const Rect& frame, int factor, const std::function<int()>& rand) {
  AbstractPathConfig& c = *config;
  const int w = static_cast<int>(frame.width());
  const int x1 = static_cast<int>((rand() % w) + frame.minX());
  const int x2 = static_cast<int>((rand() % w) + frame.minX());
  // With the defaults, start 1, factor 1 and a third draw of 20 give length 135, d 22, middle y
  // -42 and end y -110.
  const int length = 15 * start + c.animLength * factor + (c.animLength > 0 ? rand() % c.animLength : 0);
  const int d = c.bezierFactor != 0 ? length / c.bezierFactor : 0;
  const int xa = c.xPointFactor + x1;
  c.xPointFactor = x2;
  const int y0 = c.initY, yMid = y0 - length / 2, yEnd = y0 - length;

  Path path;
  path.moveTo(Point{double(c.initX), double(y0)});
  path.curveTo(Point{double(xa), double(yMid)}, Point{double(c.initX), double(y0 - d)}, Point{double(xa), double(yMid + d)});
  path.moveTo(Point{double(xa), double(yMid)});
  path.curveTo(Point{double(x2), double(yEnd)}, Point{double(xa), double(yMid - d)}, Point{double(x2), double(yEnd + d)});
  return path;
}
