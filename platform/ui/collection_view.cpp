/*
 * Lays out a flow grid of items and keeps cell views only for the items that intersect the current
 * bounds. reloadData asks the data source for counts and the delegate for sizes, then caches every
 * item's frame in frames_ in content coordinates. layoutVisibleItems uses that cache on each
 * layout pass and each offset change: it moves cells that left the bounds back to the pool and
 * creates cells for items that came into view. Selection lives in selected_ and is copied to each
 * cell as it is placed, so a cell that scrolls back into view shows the right state.
 */
#include "platform/ui/collection_view.h"

#include <algorithm>

namespace platform::ui {

CollectionViewCell::CollectionViewCell(Rect frame, std::string reuseIdentifier)
    : View(frame), reuseIdentifier_(std::move(reuseIdentifier)) {
  // The content view fills the cell and resizes with it through the flexible width and height
  // mask.
  contentView_ = std::make_shared<View>(bounds());
  contentView_->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  addSubview(contentView_);
}

void CollectionViewCell::touchesEnded(const Touches& t) {
  // A tap counts only while the cell is attached to a collection and the touch is released inside
  // the cell.
  if (collection_ && !t.empty() && pointInside(t.front().locationIn(this))) collection_->tapItem(indexPath_);
}

CollectionView::CollectionView(Rect frame, FlowLayout layout) : ScrollView(frame), layout_(layout) {}

void CollectionView::setCollectionDelegate(std::weak_ptr<CollectionDelegate> d) {
  delegate_ = d;
  // The same object is also handed to ScrollView as its delegate, so it gets scroll callbacks as
  // well as the collection ones.
  setDelegate(std::move(d));
}

void CollectionView::registerCell(const std::string& identifier, std::function<CollectionViewCellPtr()> factory) {
  pool_.registerFactory(identifier, std::move(factory));
}

CollectionViewCellPtr CollectionView::dequeueReusableCell(const std::string& identifier) {
  return pool_.dequeue(identifier);
}

// Counts come from the cached frames, not from the data source. Before reloadData has run, or for
// a section out of range, the count is 0.
int CollectionView::numberOfItems(int section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<int>(frames_[static_cast<size_t>(section)].size());
}

void CollectionView::reloadData() {
  loaded_ = true;
  // An empty wanted list sends every visible cell back to the pool and clears each cell's link to
  // this view before the frames are rebuilt.
  pool_.retain<IndexPath>(visible_, {}, [](CollectionViewCell& c) { c.collection_ = nullptr; });
  frames_.clear();
  auto ds = dataSource();
  auto del = collectionDelegate();
  bool vertical = layout_.scrollDirection == ScrollDirection::Vertical;
  double extent = vertical ? bounds().width() : bounds().height();
  double along = 0;  // position along the scrolling axis
  // Negative counts from the data source are treated as 0. Without a data source there are no
  // sections.
  int sections = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
  const Insets& in = layout_.sectionInset;
  for (int s = 0; s < sections; ++s) {
    std::vector<Rect> frames;
    int n = std::max(0, ds->numberOfItems(*this, s));
    along += vertical ? in.top : in.left;
    double lineStart = vertical ? in.left : in.top;
    double lineEnd = extent - (vertical ? in.right : in.bottom);
    double cursor = lineStart, lineThickness = 0;
    for (int i = 0; i < n; ++i) {
      Size sz = del ? del->sizeForItem(*this, {s, i}).value_or(layout_.itemSize) : layout_.itemSize;
      double across = vertical ? sz.width : sz.height;
      double thick = vertical ? sz.height : sz.width;
      // Wraps to a new line only when the line already holds an item, so an item wider than the
      // line still gets a line to itself. The 1e-9 tolerance keeps rounding from wrapping an exact
      // fit. Example, vertical, width 320, no insets, 100x50 items, spacing 10: items go at x 0,
      // 110 and 220 (220+100 is not above 320); the fourth would end at 430, so it wraps to y 60,
      // which is 50 plus 10.
      if (cursor > lineStart && cursor + across > lineEnd + 1e-9) {
        along += lineThickness + layout_.minimumLineSpacing;
        cursor = lineStart;
        lineThickness = 0;
      }
      frames.push_back(vertical ? Rect(cursor, along, sz.width, sz.height) : Rect(along, cursor, sz.width, sz.height));
      cursor += across + layout_.minimumInteritemSpacing;
      lineThickness = std::max(lineThickness, thick);
    }
    // Closes the last line of the section and adds the trailing inset. The next section starts
    // after this.
    along += lineThickness + (vertical ? in.bottom : in.right);
    frames_.push_back(std::move(frames));
  }
  // The cross axis keeps the bounds' size, so the grid scrolls only along the layout's direction.
  setContentSize(vertical ? Size{bounds().width(), along} : Size{along, bounds().height()});
  layoutVisibleItems();
}

Rect CollectionView::frameForItem(IndexPath ip) const {
  // An invalid index path gives an empty rect; numberOfItems already rejects a bad section.
  if (ip.row < 0 || ip.row >= numberOfItems(ip.section)) return {};
  return frames_[static_cast<size_t>(ip.section)][static_cast<size_t>(ip.row)];
}

void CollectionView::layoutVisibleItems() {
  // laying_ stops re-entry, for example from frame or subview changes made below while this pass
  // runs.
  if (!loaded_ || laying_) return;
  laying_ = true;
  Rect vis = bounds();
  std::vector<IndexPath> wanted;
  // Scans the frame of every item in every section and keeps those that intersect the bounds.
  for (int s = 0; s < numberOfSections(); ++s)
    for (int i = 0; i < numberOfItems(s); ++i)
      if (frameForItem({s, i}).intersects(vis)) wanted.push_back({s, i});
  // Visible cells not in wanted go back to the pool and are detached; the cells for wanted items
  // stay in visible_.
  pool_.retain(visible_, wanted, [](CollectionViewCell& c) { c.collection_ = nullptr; });
  auto ds = dataSource();
  for (auto& ip : wanted) {
    auto& c = visible_[ip];
    if (!c) {
      c = ds ? ds->cellForItem(*this, ip) : nullptr;
      if (!c) c = std::make_shared<CollectionViewCell>();
      // A new cell goes in at subview index 0, behind the view's other subviews.
      insertSubview(c, 0);
    }
    // Each pass writes the link, the index path, the frame and the selection again, so reused and
    // recycled cells stay consistent.
    c->collection_ = this;
    c->indexPath_ = ip;
    c->setFrame(frameForItem(ip));
    c->setSelected(selected_ && *selected_ == ip);
  }
  laying_ = false;
}

void CollectionView::layoutSubviews() {
  // The first layout builds the frames; after that a layout pass only updates the visible cells.
  if (!loaded_) reloadData();
  else layoutVisibleItems();
}

CollectionViewCellPtr CollectionView::cellForItem(IndexPath ip) const {
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<CollectionViewCellPtr> CollectionView::visibleCells() const {
  std::vector<CollectionViewCellPtr> out;
  for (auto& [ip, c] : visible_) out.push_back(c);
  return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
  std::vector<IndexPath> out;
  for (auto& [ip, c] : visible_) out.push_back(ip);
  return out;
}

void CollectionView::scrollToItem(IndexPath ip, ScrollPosition position, bool animated) {
  if (!loaded_) reloadData();
  Rect r = frameForItem(ip);
  bool vertical = layout_.scrollDirection == ScrollDirection::Vertical;
  double len = vertical ? bounds().height() : bounds().width();
  // Works on the scrolling axis only: start and size are the item's extent along it, and cur is
  // the current offset.
  double start = vertical ? r.y() : r.x(), size = vertical ? r.height() : r.width();
  double cur = vertical ? contentOffset().y : contentOffset().x;
  double to = cur;
  switch (position) {
    case ScrollPosition::Top: to = start; break;
    // Centres the item. Example: start 200, size 50, viewport 400 gives 225 - 200 = 25.
    case ScrollPosition::Middle: to = start + size / 2 - len / 2; break;
    case ScrollPosition::Bottom: to = start + size - len; break;
    case ScrollPosition::None:
      // None scrolls only when the item is not fully shown: up to its start, or just far enough
      // down that its end touches the viewport's end.
      if (start < cur) to = start;
      else if (start + size > cur + len) to = start + size - len;
      break;
  }
  // The target is clamped to the scroll view's offset range, so items near either end of the
  // content cannot scroll past it.
  if (vertical) setContentOffset({contentOffset().x, std::clamp(to, minimumOffset().y, maximumOffset().y)}, animated);
  else setContentOffset({std::clamp(to, minimumOffset().x, maximumOffset().x), contentOffset().y}, animated);
}

void CollectionView::selectItem(std::optional<IndexPath> ip) {
  // Only cells now on screen are changed directly. Off-screen items pick up the state when
  // layoutVisibleItems places them.
  if (selected_)
    if (auto c = cellForItem(*selected_)) c->setSelected(false);
  selected_ = ip;
  if (ip)
    if (auto c = cellForItem(*ip)) c->setSelected(true);
}

void CollectionView::tapItem(IndexPath ip) {
  // Rows at or past the section's cached count are ignored.
  if (!allowsSelection || ip.row >= numberOfItems(ip.section)) return;
  // Holds a strong reference so a delegate callback that drops the view cannot destroy it during
  // this method.
  auto keep = weak_from_this().lock();
  auto del = collectionDelegate();
  // Tapping the item already selected skips the deselect callback but still sends didSelectItem
  // again.
  if (selected_ && *selected_ != ip) {
    IndexPath old = *selected_;
    selectItem(std::nullopt);
    if (del) del->didDeselectItem(*this, old);
  }
  selectItem(ip);
  if (del) del->didSelectItem(*this, ip);
}

}  // namespace platform::ui
