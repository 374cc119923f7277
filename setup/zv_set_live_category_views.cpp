/*
 * Draws the picker's cells, the right table's section header and the sub-category popup. Category
 * names pass through zv::received::decoded before they reach a label, and a chosen row is drawn in
 * orange with the chosen mark image. A right row counts as chosen when it is the last tapped row
 * in the column now shown, or when its tag_id equals the controller's stored second id. A popup
 * row counts as chosen when its shown name equals the session room's child_name. The popup holds a
 * table fed by ZVThirdLiveCategoryViewModel and a close button that hides it.
 */
#include "setup/zv_set_live_category_views.h"

#include "foundation/api/session_store.h"
#include "foundation/ui/received_label.h"
#include "foundation/ui/zv_color.h"
#include "setup/zv_set_live_category_models.h"
#include "setup/zv_set_live_category_view_controller.h"

using namespace platform::ui;
using platform::Json;

namespace {

Color hex(const char* c) { return zv::colorWithHexString(c); }
// A category's name as the platform sends it, HTML references and all, made ready to show.
zv::received::Text categoryName(const std::string& name) { return zv::received::decoded(name, zv::received::Field::Name); }
zv::received::Text categoryName(const Json& dic, const char* key) {
  return categoryName(platform::stringValue(platform::member(dic, key)));
}
ImagePtr mark(bool chosen) { return Image::named(chosen ? "选择" : "未选择"); }

}  // namespace

// ---- left column ----

ZVSetLiveCategoryLeftTableCell::ZVSetLiveCategoryLeftTableCell()
    : TableViewCell(CellStyle::Default, std::string(kClassName)) {
  // The system highlight is off; setSelected shows the selected column by swapping the background
  // between grey and white.
  selectionStyle = CellSelectionStyle::None;
  setBackgroundColor(hex("eeeeee"));
  // Starts at the content bounds as they are now; layoutSubviews keeps the label filling them.
  titleLab = std::make_shared<Label>(contentView()->bounds());
  titleLab->setTextAlignment(TextAlignment::Center);
  titleLab->setFont(Font::system(16));
  titleLab->setTextColor(hex("666666"));
  contentView()->addSubview(titleLab);
}

void ZVSetLiveCategoryLeftTableCell::configureWithModel(const ZVSetLiveLeftCellModel& model) {
  zv::setReceivedText(*titleLab, categoryName(model.cate_name));
}

void ZVSetLiveCategoryLeftTableCell::setSelected(bool selected, bool animated) {
  TableViewCell::setSelected(selected, animated);
  // The selected column turns white to join the right table visually; the others stay grey.
  setBackgroundColor(selected ? Color::white() : hex("eeeeee"));
}

void ZVSetLiveCategoryLeftTableCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  titleLab->setFrame(contentView()->bounds());
}

// ---- right column ----

ZVSetLiveCategoryRightTableCell::ZVSetLiveCategoryRightTableCell()
    : TableViewCell(CellStyle::Default, std::string(kClassName)) {
  textLabel()->setFont(Font::system(14));
  chooseIgv = std::make_shared<ImageView>(Rect(0, 0, 16, 16));
  contentView()->addSubview(chooseIgv);
}

void ZVSetLiveCategoryRightTableCell::congfigureWithDic(const Json& dic, IndexPath indexPath, IndexPath selectIndexPath,
                                                        const ZVSetLiveCategoryRightViewModel& viewModel) {
  zv::setReceivedText(*textLabel(), categoryName(dic, "tag_name"));
  // The tapped mark belongs to the column it was tapped in, not to the same row of another.
  const bool tappedHere = indexPath == selectIndexPath && viewModel.selectLeftIndexPath == viewModel.leftSelectIndexPath;
  bool current = false;
  // The controller is held weakly; once it is gone, only the tap decides the mark.
  if (auto picker = viewModel.controller.lock()) {
    // An empty stored id matches nothing, so a room without a category marks no row by id.
    current = !picker->secondCateId.empty() && platform::stringValue(platform::member(dic, "tag_id")) == picker->secondCateId;
  }
  chosen_ = tappedHere || current;
  textLabel()->setTextColor(hex(chosen_ ? "ff7700" : "333333"));
  chooseIgv->setImage(mark(chosen_));
  // Requests a layout pass so the mark is placed for the current bounds.
  setNeedsLayout();
}

void ZVSetLiveCategoryRightTableCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const Rect b = contentView()->bounds();
  // The mark sits 20 points from the right edge, centred vertically: in a 320×48 content view it
  // lands at x 284, y 16.
  chooseIgv->setFrame(Rect(b.width() - 20 - 16, (b.height() - 16) / 2, 16, 16));
}

// ---- right column header ----

ZVSetLiveCategoryHeaderView::ZVSetLiveCategoryHeaderView(Rect frame) : View(frame) {
  setBackgroundColor(hex("eeeeee"));
  // The title is inset 16 points from the left and fills the rest of the header.
  titlelab = std::make_shared<Label>(Rect(16, 0, frame.width() - 16, frame.height()));
  titlelab->setFont(Font::system(12));
  titlelab->setTextColor(hex("999999"));
  titlelab->setTextAlignment(TextAlignment::Left);
  titlelab->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  addSubview(titlelab);
}

void ZVSetLiveCategoryHeaderView::configureWithTitle(const std::string& title) {
  zv::setReceivedText(*titlelab, categoryName(title));
}

// ---- sub-category popup ----

ZVThirdLiveCategoryCell::ZVThirdLiveCategoryCell() : TableViewCell(CellStyle::Default, std::string(kClassName)) {
  titleLab = std::make_shared<Label>(Rect(15, 0, 200, 44));
  titleLab->setFont(Font::system(14));
  contentView()->addSubview(titleLab);
  selectIgv = std::make_shared<ImageView>(Rect(0, 0, 16, 16));
  contentView()->addSubview(selectIgv);
}

void ZVThirdLiveCategoryCell::configureWithDic(const Json& dic) {
  const zv::received::Text name = categoryName(dic, "name");
  zv::setReceivedText(*titleLab, name);
  // The room holds its names as they are shown, so the row's is compared as shown too.
  auto room = ZVSessionStore::sharedInstance().zvRoomModel();
  // The room or its child_name may be absent, and an empty name never matches, so a row without a
  // name is never marked.
  chosen_ = room && room->child_name && !name.empty() && *room->child_name == name;
  titleLab->setTextColor(hex(chosen_ ? "ff7700" : "666666"));
  selectIgv->setImage(mark(chosen_));
}

void ZVThirdLiveCategoryCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const Rect b = contentView()->bounds();
  // The title leaves 46 points on the right for the 16-point mark and its 20-point margin.
  titleLab->setFrame(Rect(15, 0, b.width() - 15 - 46, b.height()));
  selectIgv->setFrame(Rect(b.width() - 20 - 16, (b.height() - 16) / 2, 16, 16));
}

ZVThirdLiveCategoryView::ZVThirdLiveCategoryView(Rect frame) : View(frame) {
  setBackgroundColor(Color::white());
  setCornerRadius(5);
  // Clipping keeps the table's rows inside the rounded corners.
  setClipsToBounds(true);
  setBorderWidth(1);
  setBorderColor(hex("666666"));
  // The table and the button start with empty frames; layoutSubviews sizes both from the popup's
  // bounds.
  tableView = std::make_shared<TableView>(Rect(), TableStyle::Plain);
  tableView->rowHeight = 44;
  auto empty = std::make_shared<View>(Rect());
  tableView->setTableFooterView(empty);
  addSubview(tableView);
  closeButton = std::make_shared<Button>(Rect());
  closeButton->setTitle("关闭");
  closeButton->setTitleColor(hex("666666"));
  closeButton->setTitleFont(Font::system(15));
  closeButton->addAction(TouchUpInside, [this](Control&) { disMissClick(); });
  addSubview(closeButton);
}

void ZVThirdLiveCategoryView::layoutSubviews() {
  View::layoutSubviews();
  const Rect b = bounds();
  // The bottom 44 points belong to the close button: a 300×500 popup gives a 300×456 table and a
  // button starting at y 456.
  tableView->setFrame(Rect(0, 0, b.width(), b.height() - 44));
  closeButton->setFrame(Rect(0, b.height() - 44, b.width(), 44));
}

void ZVThirdLiveCategoryView::bindWithViewModel(const std::shared_ptr<ZVThirdLiveCategoryViewModel>& viewModel) {
  // The same model serves as data source and delegate, so a popup tap reaches the model's block
  // and from there the controller.
  tableView->setDataSource(std::static_pointer_cast<TableDataSource>(viewModel));
  tableView->setTableDelegate(std::static_pointer_cast<TableDelegate>(viewModel));
}

void ZVThirdLiveCategoryView::reloadData() { tableView->reloadData(); }

// Only hides the popup; the list stays bound until the next fetch replaces it.
void ZVThirdLiveCategoryView::disMissClick() { setHidden(true); }
