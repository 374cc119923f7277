/*
 * Lays out a sectioned list on a scroll view. reloadData asks the data source and delegate for
 * counts, heights and header and footer views, then records the y position of every row.
 * layoutVisibleRows turns those positions into cells for just the rows that overlap the bounds: it
 * returns cells that are no longer needed to the reuse pool and refreshes each shown cell's index
 * path, frame, selection and separator. Touches on a cell come back through tapRow, and touches on
 * the side index through jumpToSectionIndex. Both go through the stored selection and the same row
 * geometry.
 */
#include "platform/ui/table_view.h"

#include <algorithm>

#include "platform/ui/graphics.h"
#include "platform/ui/screen.h"

namespace platform::ui {

namespace {

// The line a table draws under each row: its style and colour, at the cell's inset, over the
// cell's content.
class TableSeparatorView final : public View {
  PLATFORM_CLASS(TableSeparatorView, View)
 public:
  TableSeparatorView() { setUserInteractionEnabled(false); }
};

void placeSeparator(TableViewCell& cell, const TableView& table) {
  View* line = nullptr;
  for (const auto& v : cell.subviews())
    if (v->isMemberOf(TableSeparatorView::kClassName)) line = v.get();
  const bool shown = table.separatorStyle != SeparatorStyle::None;
  if (!line) {
    // With separators off and none made yet, the cell is left without a line view.
    if (!shown) return;
    auto made = std::make_shared<TableSeparatorView>();
    cell.addSubview(made);
    line = made.get();
  } else {
    // Moved to the front again so that content subviews added after it do not cover the line.
    cell.bringSubviewToFront(line);
  }
  // One device pixel in points: 0.5 at scale 2. Scales below 1 count as 1.
  const double hairline = 1.0 / std::max(1.0, Screen::main().scale());
  const Rect b = cell.bounds();
  line->setFrame(Rect(cell.separatorInset.left, b.height() - hairline,
                      std::max(0.0, b.width() - cell.separatorInset.left - cell.separatorInset.right), hairline));
  line->setBackgroundColor(table.separatorColor);
  line->setHidden(!shown);
}

}  // namespace

// ---- cell ----

TableViewCell::TableViewCell(CellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  // Everything the cell shows, except the accessory, goes into this view, which resizes with the
  // cell.
  contentView_ = std::make_shared<View>(bounds());
  contentView_->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  addSubview(contentView_);
  setBackgroundColor(Color::white());
}

Label* TableViewCell::textLabel() {
  // Made on first request. setNeedsLayout lets the next layout pass give it a frame.
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setFont(Font::system(style_ == CellStyle::Subtitle ? 18 : 17));
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_.get();
}

Label* TableViewCell::detailTextLabel() {
  if (!detailLabel_) {
    detailLabel_ = std::make_shared<Label>();
    detailLabel_->setFont(Font::system(style_ == CellStyle::Subtitle ? 12 : 17));
    // Value1 shows the detail in grey and right-aligned on the same line as the title.
    detailLabel_->setTextColor(style_ == CellStyle::Value1 ? Color::gray() : Color::black());
    if (style_ == CellStyle::Value1) detailLabel_->setTextAlignment(TextAlignment::Right);
    contentView_->addSubview(detailLabel_);
    setNeedsLayout();
  }
  return detailLabel_.get();
}

ImageView* TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    contentView_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_.get();
}

void TableViewCell::setSelected(bool s, bool) {
  selected_ = s;
  setNeedsDisplay();
}
void TableViewCell::setHighlighted(bool h, bool) {
  highlighted_ = h;
  setNeedsDisplay();
}

void TableViewCell::layoutSubviews() {
  double accessoryW = accessoryView ? accessoryView->frame().width() + 15
                      : accessoryType != CellAccessory::None ? 33 : 0;
  Rect b = bounds();
  contentView_->setFrame(Rect(0, 0, b.width() - accessoryW, b.height()));
  if (accessoryView) {
    // The accessory view is added to the cell itself, not to the content view, so it sits in the
    // space that the content view leaves free.
    if (accessoryView->superview() != this) addSubview(accessoryView);
    Rect f = accessoryView->frame();
    accessoryView->setFrame(Rect(b.width() - 15 - f.width(), (b.height() - f.height()) / 2, f.width(), f.height()));
  }
  double x = 15;
  Rect c = contentView_->bounds();
  if (imageView_ && imageView_->image()) {
    Size s = imageView_->image()->size();
    imageView_->setFrame(Rect(15, (c.height() - s.height) / 2, s.width, s.height));
    // Text starts after the image. A 30-point image gives x = 15 + 30 + 15 = 60, and on a
    // 320-point content view the labels get 320 - 60 - 15 = 245 points.
    x = imageView_->frame().maxX() + 15;
  }
  double w = c.width() - x - 15;
  if (style_ == CellStyle::Subtitle && detailLabel_) {
    // Subtitle stacks the title in the 22 points above the middle and the detail in the 18 points
    // below it.
    if (textLabel_) textLabel_->setFrame(Rect(x, c.height() / 2 - 22, w, 22));
    detailLabel_->setFrame(Rect(x, c.height() / 2, w, 18));
  } else {
    // The other styles give both labels the full height at the same frame.
    if (textLabel_) textLabel_->setFrame(Rect(x, 0, w, c.height()));
    if (detailLabel_) detailLabel_->setFrame(Rect(x, 0, w, c.height()));
  }
}

void TableViewCell::drawRect(GraphicsContext& ctx, const Rect& rect) {
  View::drawRect(ctx, rect);
  // An accessory view draws itself. Every drawn type other than Checkmark gets the arrow.
  if (accessoryView || accessoryType == CellAccessory::None) return;
  const Rect b = bounds();
  const double midY = b.height() / 2, right = b.width() - 15;
  Path mark;
  if (accessoryType == CellAccessory::Checkmark) {
    mark.moveTo({right - 14, midY});
    mark.lineTo({right - 9, midY + 5});
    mark.lineTo({right, midY - 6});
    ctx.setStrokeColor(Color::rgb255(0, 122, 255));
    ctx.setLineWidth(2);
    ctx.addPath(mark);
    ctx.strokePath();
  } else {
    drawRowArrow(ctx, right, midY);
  }
}

void drawRowArrow(GraphicsContext& ctx, double right, double midY) {
  Path mark;
  // A chevron 7 points wide and 13 tall, its tip at (right, midY).
  mark.moveTo({right - 7, midY - 6.5});
  mark.lineTo({right, midY});
  mark.lineTo({right - 7, midY + 6.5});
  ctx.setStrokeColor(Color::rgb255(199, 199, 204));
  ctx.setLineWidth(2);
  ctx.addPath(mark);
  ctx.strokePath();
}

RowArrowView::RowArrowView(Rect frame) : View(frame) {
  setBackgroundColor(Color::clear());
  setOpaque(false);
  setUserInteractionEnabled(false);
}

void RowArrowView::drawRect(GraphicsContext& ctx, const Rect&) {
  // The stroke's width and its joint stay inside the view.
  drawRowArrow(ctx, bounds().maxX() - 1.5, bounds().midY());
}

void TableViewCell::touchesBegan(const Touches& t) {
  // Highlights only while the cell belongs to a table and has a selection style.
  if (table_ && selectionStyle != CellSelectionStyle::None) setHighlighted(true);
  (void)t;
}

void TableViewCell::touchesEnded(const Touches& t) {
  setHighlighted(false);
  // The highlight always clears. The row is tapped only if the touch ends inside the cell.
  if (table_ && !t.empty() && pointInside(t.front().locationIn(this))) table_->tapRow(indexPath_);
}

void TableViewCell::touchesCancelled(const Touches&) { setHighlighted(false); }

// ---- section index ----

TableSectionIndex::TableSectionIndex(TableView& table) : View(Rect(0, 0, kWidth, 0)), table_(&table) {
  setBackgroundColor(Color::clear());
}

void TableSectionIndex::setTitles(const std::vector<std::string>& titles, Color color) {
  titles_ = titles;
  // Labels from the previous titles are removed before new ones are laid in.
  for (auto& sub : subviews()) sub->removeFromSuperview();
  for (size_t i = 0; i < titles_.size(); ++i) {
    auto label = std::make_shared<Label>(Rect(0, static_cast<double>(i) * kEntryHeight, kWidth, kEntryHeight));
    label->setText(titles_[i]);
    label->setFont(Font::boldSystem(11));
    label->setTextColor(color);
    label->setTextAlignment(TextAlignment::Center);
    label->setUserInteractionEnabled(false);
    addSubview(label);
  }
  // The height grows with the titles: 26 titles give 26 * 14 = 364 points.
  setFrame(Rect(frame().x(), frame().y(), kWidth, static_cast<double>(titles_.size()) * kEntryHeight));
}

std::optional<int> TableSectionIndex::entryAt(Point p) const {
  if (p.y < 0 || titles_.empty()) return std::nullopt;
  // Entries are 14-point bands from the top: y = 30 gives entry 2. Points below the last band give
  // nothing.
  const auto entry = static_cast<size_t>(p.y / kEntryHeight);
  if (entry >= titles_.size()) return std::nullopt;
  return static_cast<int>(entry);
}

void TableSectionIndex::touchAt(const Touches& t) {
  if (t.empty()) return;
  auto entry = entryAt(t.front().locationIn(this));
  // A finger resting on one entry jumps once.
  if (!entry || entry == last_) return;
  last_ = entry;
  table_->jumpToSectionIndex(*entry);
}

void TableSectionIndex::touchesBegan(const Touches& t) {
  // A new touch forgets the last entry, so touching the same entry again jumps again.
  last_.reset();
  touchAt(t);
}

void TableSectionIndex::touchesMoved(const Touches& t) { touchAt(t); }

// ---- table ----

TableView::TableView(Rect frame, TableStyle style) : ScrollView(frame), style_(style) {
  alwaysBounceVertical = true;
  setBackgroundColor(style == TableStyle::Grouped ? Color::white(0.94) : Color::white());
}

void TableView::setTableDelegate(std::weak_ptr<TableDelegate> d) {
  delegate_ = d;
  // The same object also serves as the scroll view's delegate.
  setDelegate(std::move(d));
}

void TableView::setTableHeaderView(ViewPtr v) {
  if (header_) header_->removeFromSuperview();
  header_ = std::move(v);
  if (header_) addSubview(header_);
  // A header or footer shifts every row, so all positions are worked out again.
  reloadData();
}

void TableView::setTableFooterView(ViewPtr v) {
  if (footer_) footer_->removeFromSuperview();
  footer_ = std::move(v);
  if (footer_) addSubview(footer_);
  reloadData();
}

void TableView::registerCell(const std::string& identifier, std::function<TableViewCellPtr()> factory) {
  pool_.registerFactory(identifier, std::move(factory));
}

TableViewCellPtr TableView::dequeueReusableCell(const std::string& identifier) { return pool_.dequeue(identifier); }

int TableView::numberOfRows(int section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  // Each section records one y per row, so that count is the row count.
  return static_cast<int>(sections_[static_cast<size_t>(section)].rowY.size());
}

void TableView::reloadData() {
  loaded_ = true;
  // No row is kept: the callback clears each released cell's link to this table, so those cells
  // can no longer tap rows here.
  pool_.retain<IndexPath>(visible_, {}, [](TableViewCell& c) { c.table_ = nullptr; });
  for (auto& s : sections_) {
    if (s.headerView) s.headerView->removeFromSuperview();
    if (s.footerView) s.footerView->removeFromSuperview();
  }
  sections_.clear();
  auto ds = dataSource();
  auto del = tableDelegate();
  // Rows are stacked top to bottom after the table header. With no header, a 20-point section
  // header, three 44-point rows and a 10-point footer, the rows sit at 20, 64 and 108, and the
  // next section starts at 162.
  double y = header_ ? header_->frame().height() : 0;
  double w = bounds().width();
  if (header_) header_->setFrame(Rect(0, 0, w, header_->frame().height()));
  // Negative counts become 0, and without a data source the table has no sections. So ds is
  // non-null inside the loop.
  int n = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
  for (int s = 0; s < n; ++s) {
    Section sec;
    sec.headerY = y;
    sec.headerH = del ? del->heightForHeader(*this, s).value_or(sectionHeaderHeight) : sectionHeaderHeight;
    if (del) sec.headerView = del->viewForHeader(*this, s);
    if (sec.headerView) {
      sec.headerView->setFrame(Rect(0, y, w, sec.headerH));
      addSubview(sec.headerView);
    }
    y += sec.headerH;
    int rows = std::max(0, ds->numberOfRows(*this, s));
    for (int r = 0; r < rows; ++r) {
      double h = del ? del->heightForRow(*this, {s, r}).value_or(rowHeight) : rowHeight;
      sec.rowY.push_back(y);
      sec.rowH.push_back(h);
      y += h;
    }
    sec.footerH = del ? del->heightForFooter(*this, s).value_or(sectionFooterHeight) : sectionFooterHeight;
    if (del) sec.footerView = del->viewForFooter(*this, s);
    if (sec.footerView) {
      sec.footerView->setFrame(Rect(0, y, w, sec.footerH));
      addSubview(sec.footerView);
    }
    y += sec.footerH;
    sections_.push_back(std::move(sec));
  }
  if (footer_) {
    footer_->setFrame(Rect(0, y, w, footer_->frame().height()));
    y += footer_->frame().height();
  }
  sectionIndexTitles_ = ds ? ds->sectionIndexTitles(*this) : std::vector<std::string>{};
  if (sectionIndexTitles_.empty()) {
    if (index_) index_->removeFromSuperview();
  } else {
    // The index view is made once and reused on later reloads.
    if (!index_) index_ = std::make_shared<TableSectionIndex>(*this);
    index_->setTitles(sectionIndexTitles_, sectionIndexColor);
    addSubview(index_);
  }
  // A selection past the new counts is dropped rather than left pointing at a missing row.
  if (selected_ && (selected_->section >= numberOfSections() || selected_->row >= numberOfRows(selected_->section)))
    selected_.reset();
  // The content is as tall as the stack that was just laid out.
  setContentSize({w, y});
  layoutVisibleRows();
}

Rect TableView::rectForRow(IndexPath ip) const {
  if (ip.section < 0 || ip.section >= numberOfSections() || ip.row < 0 || ip.row >= numberOfRows(ip.section))
    return {};
  auto& s = sections_[static_cast<size_t>(ip.section)];
  return Rect(0, s.rowY[static_cast<size_t>(ip.row)], bounds().width(), s.rowH[static_cast<size_t>(ip.row)]);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
  for (int s = 0; s < numberOfSections(); ++s)
    for (int r = 0; r < numberOfRows(s); ++r)
      if (rectForRow({s, r}).contains(p)) return IndexPath{s, r};
  return std::nullopt;
}

void TableView::layoutVisibleRows() {
  // Nothing is laid out before the first reload. A call made while a pass runs returns at once, so
  // frame and subview changes in the pass cannot start a second pass.
  if (!loaded_ || laying_) return;
  laying_ = true;
  auto ds = dataSource();
  Rect visibleRect = bounds();
  std::vector<IndexPath> wanted;
  for (int s = 0; s < numberOfSections(); ++s)
    for (int r = 0; r < numberOfRows(s); ++r) {
      Rect rr = rectForRow({s, r});
      // A row is wanted only if it overlaps the bounds by more than its edge. With bounds from y
      // 100 to 580, a row from 80 to 124 is wanted, and zero-height rows never get a cell.
      if (rr.height() > 0 && rr.maxY() > visibleRect.minY() && rr.minY() < visibleRect.maxY())
        wanted.push_back({s, r});
    }
  // Cells of rows that have left the view go back to the pool and lose their table link.
  pool_.retain(visible_, wanted, [](TableViewCell& c) { c.table_ = nullptr; });
  auto del = tableDelegate();
  for (auto& ip : wanted) {
    auto& cell = visible_[ip];
    bool fresh = !cell;
    if (fresh) {
      cell = ds ? ds->cellForRow(*this, ip) : nullptr;
      // A plain cell stands in when the data source gives none.
      if (!cell) cell = std::make_shared<TableViewCell>();
    }
    cell->table_ = this;
    cell->indexPath_ = ip;
    cell->setFrame(rectForRow(ip));
    // The selected state is set on every pass, so a cell reused from another row shows this row's
    // selection.
    cell->setSelected(selected_ && *selected_ == ip);
    if (fresh) {
      // New cells go to the back, below headers, footers and the index.
      insertSubview(cell, 0);
      if (del) del->willDisplayCell(*this, *cell, ip);
    }
    placeSeparator(*cell, *this);
  }
  if (sectionIndex()) {
    // The index stays in place over the scrolling rows, centred down the visible height.
    const Rect f = index_->frame();
    // With a 480-point visible height and a 364-point index, the index sits 58 points below the
    // top of the visible area. When the index is taller than the view it sits at the top.
    index_->setFrame(Rect(visibleRect.maxX() - f.width(), visibleRect.minY() + std::max(0.0, (visibleRect.height() - f.height()) / 2),
                          f.width(), f.height()));
    bringSubviewToFront(index_.get());
  }
  laying_ = false;
}

void TableView::layoutSubviews() {
  if (!loaded_) reloadData();
  else layoutVisibleRows();
}

TableViewCellPtr TableView::cellForRow(IndexPath ip) const {
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<TableViewCellPtr> TableView::visibleCells() const {
  std::vector<TableViewCellPtr> out;
  // The map orders entries by section and then row, so cells come out in table order.
  for (auto& [ip, c] : visible_) out.push_back(c);
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  for (auto& [ip, c] : visible_) out.push_back(ip);
  return out;
}

void TableView::scrollToRow(IndexPath ip, ScrollPosition position, bool animated) {
  if (!loaded_) reloadData();
  Rect r = rectForRow(ip);
  // Rows out of range are ignored, except row 0 of a non-empty section, which can still be
  // scrolled to even at zero height.
  if (r.height() <= 0 && !(ip.row == 0 && numberOfRows(ip.section) > 0)) return;
  double h = bounds().height();
  double y = contentOffset().y;
  switch (position) {
    case ScrollPosition::Top: y = r.y(); break;
    // For a row at 440 with height 44 in a 480-point view, Middle gives 462 - 240 = 222.
    case ScrollPosition::Middle: y = r.midY() - h / 2; break;
    case ScrollPosition::Bottom: y = r.maxY() - h; break;
    case ScrollPosition::None:
      // None moves only as far as needed to bring a partly hidden row fully into view, and leaves
      // a fully visible row where it is.
      if (r.y() < y) y = r.y();
      else if (r.maxY() > y + h) y = r.maxY() - h;
      break;
  }
  // The offset stays inside the scrollable range, so rows near either end land as close as
  // possible.
  y = std::clamp(y, minimumOffset().y, maximumOffset().y);
  setContentOffset({contentOffset().x, y}, animated);
}

Rect TableView::rectForSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return {};
  const auto& s = sections_[static_cast<size_t>(section)];
  double end = s.headerY + s.headerH;
  // A section without rows ends at its header. Its footer is added either way: the example section
  // above spans 0 to 162.
  if (!s.rowY.empty()) end = s.rowY.back() + s.rowH.back();
  return Rect(0, s.headerY, bounds().width(), end + s.footerH - s.headerY);
}

void TableView::jumpToSectionIndex(int entry) {
  if (entry < 0 || static_cast<size_t>(entry) >= sectionIndexTitles_.size()) return;
  auto ds = dataSource();
  if (!ds) return;
  // The data source maps the title to a section. The jump happens without animation, so it can
  // follow a sliding finger.
  const int section = ds->sectionForSectionIndexTitle(*this, sectionIndexTitles_[static_cast<size_t>(entry)], entry);
  if (section < 0 || section >= numberOfSections()) return;
  const double y = std::clamp(rectForSection(section).y(), minimumOffset().y, maximumOffset().y);
  setContentOffset({contentOffset().x, y}, false);
}

void TableView::selectRow(std::optional<IndexPath> ip, bool animated, ScrollPosition position) {
  if (selected_) {
    // Only a cell currently on screen needs updating; off-screen rows pick up the state from
    // selected_ when they are laid out.
    if (auto c = cellForRow(*selected_)) c->setSelected(false, animated);
  }
  selected_ = ip;
  if (!ip) return;
  if (auto c = cellForRow(*ip)) c->setSelected(true, animated);
  // Passing nullopt only clears the selection.
  if (position != ScrollPosition::None) scrollToRow(*ip, position, animated);
}

void TableView::deselectRow(IndexPath ip, bool animated) {
  // Rows that are not the selected one are ignored.
  if (!selected_ || *selected_ != ip) return;
  if (auto c = cellForRow(ip)) c->setSelected(false, animated);
  selected_.reset();
}

void TableView::tapRow(IndexPath ip) {
  if (!allowsSelection || ip.section >= numberOfSections() || ip.row >= numberOfRows(ip.section)) return;
  // Holds the table alive while the delegate's callbacks run, even if a callback releases it.
  auto keep = weak_from_this().lock();
  auto del = tableDelegate();
  // The delegate may send the selection to another row or cancel it by returning nullopt.
  std::optional<IndexPath> target = del ? del->willSelectRow(*this, ip) : std::optional<IndexPath>(ip);
  if (!target) return;
  // A different previous row is deselected and reported first. Tapping the selected row again
  // skips this and reports didSelect again.
  if (selected_ && *selected_ != *target) {
    IndexPath old = *selected_;
    deselectRow(old, false);
    if (del) del->didDeselectRow(*this, old);
  }
  selectRow(*target, false);
  if (del) del->didSelectRow(*this, *target);
}

}  // namespace platform::ui
