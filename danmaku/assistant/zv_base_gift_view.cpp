/*
 * Shows gift messages as table rows. layoutGift lays out each model in arrayGiftModel into the
 * entry of arrayGift at the same index, using a config whose width follows the table, and the data
 * source methods read both arrays. Layouts are redone only when layoutSubviews sees a new width.
 * The table's data source and delegate alias the alive_ token instead of owning the pane, and so
 * do the callbacks made by onMain.
 */
#include "danmaku/assistant/zv_base_gift_view.h"

#include "danmaku/richtext/zv_frame_parser.h"
#include "danmaku/richtext/zv_rich_text_view.h"
#include "foundation/dispatch/zv_dispatch_queue.h"
#include "platform/ui/image_view.h"
#include "platform/ui/remote_image_loader.h"

using platform::ui::Color;
using platform::ui::IndexPath;
using platform::ui::Rect;
using platform::ui::TableView;
using platform::ui::TableViewCell;
using platform::ui::TableViewCellPtr;

zvBaseGiftView::zvBaseGiftView(Rect frame) : View(frame) { initViews(); }

// This runs before any member is destroyed, so a weak handle locked from here on finds the pane
// gone, unless a locked copy is still held somewhere.
zvBaseGiftView::~zvBaseGiftView() { alive_.reset(); }

void zvBaseGiftView::initViews() {
  arrayGift.clear();
  arrayGiftModel.clear();
  tableView = std::make_shared<TableView>(bounds(), platform::ui::TableStyle::Plain);
  addSubview(tableView);
  tableView->registerCell(kCellIdentifier, [] {
    return std::make_shared<TableViewCell>(platform::ui::CellStyle::Default, kCellIdentifier);
  });
  // This is the aliasing constructor: it shares the control block of alive_ but points at the
  // pane, so the table's links never own the pane.
  std::shared_ptr<zvBaseGiftView> self(alive_, this);
  tableView->setDataSource(std::static_pointer_cast<platform::ui::TableDataSource>(self));
  tableView->setTableDelegate(std::static_pointer_cast<platform::ui::TableDelegate>(self));
  // No separators under the last row.
  auto footer = std::make_shared<View>(Rect{});
  footer->setBackgroundColor(Color::clear());
  tableView->setTableFooterView(footer);
  initTableViewStyle();
  tableView->setAutoresizingMask(platform::ui::autoresizing::FlexibleWidth | platform::ui::autoresizing::FlexibleHeight);
}

void zvStyleAssistantTable(TableView& table) {
  table.setBackgroundColor(Color::white());
  table.separatorStyle = platform::ui::SeparatorStyle::SingleLine;
}

// This is reached from the constructor through initViews, where the call resolves to this version
// even in a subclass.
void zvBaseGiftView::initTableViewStyle() {
  zvStyleAssistantTable(*tableView);
  separatorInset = {0, 0, 0, 0};
  cellTextVerticalMargin = 8.0;
  danmakuFontSize = 14.0;
  danmakuDefaultColorString = "333333";
}

// The font size is read only when the config is first made, so later changes to danmakuFontSize do
// not reach it. The width is taken on every call: a 375-wide table gives 335, the same width as
// the text view in cellForRow.
ZVFrameParserConfig& zvBaseGiftView::frameParserConfig() {
  if (!frameParserConfig_) {
    frameParserConfig_ = std::make_shared<ZVFrameParserConfig>();
    frameParserConfig_->fontSize = danmakuFontSize;
  }
  frameParserConfig_->width = tableView->bounds().size.width - 40;
  return *frameParserConfig_;
}

ZVCoreTextDataPtr zvBaseGiftView::layoutGift(const ZVDanMuModel& model) {
  return ZVFrameParser::layoutDataForDanmu(model, frameParserConfig(), danmakuDefaultColorString);
}

void zvBaseGiftView::onMain(std::function<void(zvBaseGiftView&)> work) {
  std::weak_ptr<zvBaseGiftView*> weakSelf = alive_;
  ZVDispatchQueue::executeOnMainQueue([weakSelf, work = std::move(work)] {
    if (auto self = weakSelf.lock()) work(**self);
  });
}

// lastWidth starts at 0, so the first nonzero width gets past the check. With no models yet, only
// the width is recorded. Otherwise every model is laid out again and arrayGift is rebuilt in the
// same order, so it stays in step with the models.
void zvBaseGiftView::layoutSubviews() {
  View::layoutSubviews();
  double width = bounds().size.width;
  if (width == lastWidth) return;
  lastWidth = width;
  if (arrayGiftModel.empty()) return;
  arrayGift.clear();
  for (const auto& model : arrayGiftModel) arrayGift.push_back(layoutGift(*model));
  tableView->reloadData();
}

int zvBaseGiftView::numberOfRows(TableView&, int) { return static_cast<int>(arrayGift.size()); }

// A row outside arrayGift, or one with a null layout, gets height 0. Otherwise the height is the
// text height plus one margin above and one below, for example 20 + 2 × 8 = 36.
std::optional<double> zvBaseGiftView::heightForRow(TableView&, IndexPath ip) {
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= arrayGift.size() || !arrayGift[ip.row]) return 0.0;
  return arrayGift[ip.row]->height + 2 * cellTextVerticalMargin;
}

TableViewCellPtr zvBaseGiftView::cellForRow(TableView& table, IndexPath ip) {
  auto cell = table.dequeueReusableCell(kCellIdentifier);
  cell->selectionStyle = platform::ui::CellSelectionStyle::None;
  cell->separatorInset = separatorInset;
  auto content = cell->contentView();
  // Cells are reused, so the previous row's text and icon are removed before this row's views are
  // added.
  auto old = content->subviews();
  for (auto& v : old) v->removeFromSuperview();
  size_t row = static_cast<size_t>(ip.row);
  if (ip.row < 0 || row >= arrayGift.size() || row >= arrayGiftModel.size() || !arrayGift[row]) return cell;
  const double width = table.bounds().size.width;
  const auto& data = arrayGift[row];
  auto text = std::make_shared<ZVRichTextView>(Rect(10, cellTextVerticalMargin, width - 40, data->height));
  text->setBackgroundColor(Color::clear());
  text->setData(data);
  content->addSubview(text);

  const std::string& url = arrayGiftModel[row]->giftUrl;
  if (url.empty()) return cell;
  auto icon = std::make_shared<platform::ui::ImageView>(Rect(width - 30, 0, 20, 20));
  // The icon is centred 20 points from the right edge and at half the height that heightForRow
  // gives this row.
  icon->setCenter({width - 20, (data->height + 2 * cellTextVerticalMargin) / 2});
  // Web addresses (plain or secure) are fetched; any other text names a bundle picture.
  if (platform::ui::RemoteImageLoader::isRemoteURL(url)) {
    platform::ui::RemoteImageLoader::shared().loadInto(icon, url, nullptr, {.retryFailed = true});
  } else {
    icon->setImage(platform::ui::Image::named(url));
  }
  content->addSubview(icon);
  return cell;
}
