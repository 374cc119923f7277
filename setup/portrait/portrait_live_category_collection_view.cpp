/*
 * A vertical, selectable list of category chips that fetches the portrait categories when set up,
 * shows each name in a rounded label, and keeps the chosen row and its tag_id. Set-up comes from
 * make or awakeFromNib through commonSetup, which starts the fetch and then installs the layout,
 * delegate, data source and cell type. On a successful reply with data, the first chip is selected
 * and passed through didSelectItem, so a category is chosen without a tap.
 * setPortraitLiveCategoryWithCompletion later sends the chosen ID, or reports kNoCategoryText when
 * none was chosen.
 */
#include "setup/portrait/portrait_live_category_collection_view.h"

#include "foundation/api/api_service.h"
#include "foundation/ui/received_label.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "platform/ui/text.h"

using namespace platform::ui;

namespace {
// Passed as the failure message when no category ID has been chosen.
constexpr const char* kNoCategoryText = "尚未选择竖屏直播分类";
}

// ---- chip ----

PortraitLiveCategoryCollectionViewCell::PortraitLiveCategoryCollectionViewCell(Rect frame)
    : CollectionViewCell(frame, PortraitLiveCategoryCollectionView::kReuseIdentifier) {
  // The label starts at the cell's bounds; layoutSubviews keeps it matched to the content view as
  // the cell resizes.
  categoryNameLabel = std::make_shared<Label>(bounds());
  categoryNameLabel->setFont(Font::system(PortraitLiveCategoryCollectionView::kFontSize));
  categoryNameLabel->setTextAlignment(TextAlignment::Center);
  categoryNameLabel->setCornerRadius(6);
  categoryNameLabel->setClipsToBounds(true);
  contentView()->addSubview(categoryNameLabel);
  // Each new cell starts in the unselected style.
  setLabelStyleForSelected(false);
}

void PortraitLiveCategoryCollectionViewCell::configWithCategoryName(const zv::received::Text& name) {
  zv::setReceivedText(*categoryNameLabel, name);
}

void PortraitLiveCategoryCollectionViewCell::setLabelStyleForSelected(bool selected) {
  // The grey of the other chips would read faintly on the selected chip's white: dark text there.
  categoryNameLabel->setTextColor(zv::colorWithHexString(selected ? "#333333" : "#999999"));
  if (selected) {
    categoryNameLabel->setBackgroundColor(Color::white());
    categoryNameLabel->setBorderWidth(0);
    categoryNameLabel->setBorderColor(Color::clear());
  } else {
    categoryNameLabel->setBackgroundColor(Color::clear());
    categoryNameLabel->setBorderWidth(1);
    // The border takes the text colour just set, so outline and text share #999999.
    categoryNameLabel->setBorderColor(categoryNameLabel->textColor());
  }
}

void PortraitLiveCategoryCollectionViewCell::setSelected(bool selected) {
  // The base class keeps the selection state, and the label style follows it, so reused cells show
  // the right style too.
  CollectionViewCell::setSelected(selected);
  setLabelStyleForSelected(selected);
}

void PortraitLiveCategoryCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  categoryNameLabel->setFrame(contentView()->bounds());
}

// ---- chips ----

std::shared_ptr<PortraitLiveCategoryCollectionView> PortraitLiveCategoryCollectionView::make(Rect frame) {
  auto view = std::make_shared<PortraitLiveCategoryCollectionView>(frame);
  view->commonSetup();
  return view;
}

PortraitLiveCategoryCollectionView::PortraitLiveCategoryCollectionView(FromNib, Rect frame) : CollectionView(frame) {}
PortraitLiveCategoryCollectionView::PortraitLiveCategoryCollectionView(Rect frame) : CollectionView(frame) {}

void PortraitLiveCategoryCollectionView::awakeFromNib() {
  CollectionView::awakeFromNib();
  commonSetup();
}

void PortraitLiveCategoryCollectionView::commonSetup() {
  initData();
  initViews();
}

zv::received::Text PortraitLiveCategoryCollectionView::chipName(const ZVPortraitLiveCategoryModel& model) {
  return zvShown(model.tag_name);
}

void PortraitLiveCategoryCollectionView::initData() {
  // Row 0 is the default choice; the reply below selects it once data has arrived.
  selectedPortraitLiveCategoryIndex = 0;
  zv::showProgress(*this, true);
  std::weak_ptr<View> weak = weak_from_this();
  ZVAPIService::getPortraitLiveCategories([weak](bool ok, const std::string& message, const ZVAPIData& data) {
    auto self = std::static_pointer_cast<PortraitLiveCategoryCollectionView>(weak.lock());
    if (!self) return;
    zv::showProgress(*self, false);
    // On failure only a HUD is shown; the list and choice stay as they were.
    if (!ok) {
      zv::showTextHUD(*self, message);
      return;
    }
    // A reply with no models keeps the current list and choice.
    if (!data.models()) return;
    self->portraitLiveCategoryData = data.modelsOf<ZVPortraitLiveCategoryModel>();
    self->reloadData();
    // With an empty list nothing is selected and no ID is recorded here.
    if (self->portraitLiveCategoryData.empty()) return;
    const IndexPath first{0, static_cast<int>(self->selectedPortraitLiveCategoryIndex)};
    self->selectItem(first);
    self->scrollToItem(first, ScrollPosition::Top, false);
    // didSelectItem is called directly so row 0's tag_id is recorded without a tap.
    self->didSelectItem(*self, first);
  });
}

void PortraitLiveCategoryCollectionView::initViews() {
  setBackgroundColor(Color::clear());
  showsHorizontalScrollIndicator = false;
  showsVerticalScrollIndicator = false;
  allowsSelection = true;
  FlowLayout flow;
  flow.scrollDirection = ScrollDirection::Vertical;
  setLayout(flow);
  auto self = std::static_pointer_cast<PortraitLiveCategoryCollectionView>(shared_from_this());
  setCollectionDelegate(std::static_pointer_cast<CollectionDelegate>(self));
  setDataSource(std::static_pointer_cast<CollectionDataSource>(self));
  // Cells are built by this factory whenever the reuse queue has none to hand out.
  registerCell(kReuseIdentifier, [] { return std::make_shared<PortraitLiveCategoryCollectionViewCell>(); });
}

int PortraitLiveCategoryCollectionView::numberOfItems(CollectionView&, int) {
  return static_cast<int>(portraitLiveCategoryData.size());
}

CollectionViewCellPtr PortraitLiveCategoryCollectionView::cellForItem(CollectionView&, IndexPath ip) {
  auto cell = std::static_pointer_cast<PortraitLiveCategoryCollectionViewCell>(dequeueReusableCell(kReuseIdentifier));
  // at() throws for a row beyond the data instead of reading past it.
  cell->configWithCategoryName(chipName(*portraitLiveCategoryData.at(static_cast<size_t>(ip.row))));
  return cell;
}

std::optional<Size> PortraitLiveCategoryCollectionView::sizeForItem(CollectionView&, IndexPath ip) {
  TextStyle style;
  style.font = Font::system(kFontSize);
  style.lineBreak = LineBreak::TruncateTail;
  style.numberOfLines = 1;
  // The name is measured on one truncated line, no wider than the view and no taller than
  // kMaxTextHeight; kChipPadding is then added once to the width and once to the height.
  const Size text = measureText(chipName(*portraitLiveCategoryData.at(static_cast<size_t>(ip.row))).str(), style,
                                bounds().width(), kMaxTextHeight);
  return Size{text.width + kChipPadding, text.height + kChipPadding};
}

void PortraitLiveCategoryCollectionView::didSelectItem(CollectionView&, IndexPath ip) {
  // Rows outside the data are ignored, and the previous choice stays.
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= portraitLiveCategoryData.size()) return;
  selectedPortraitLiveCategoryIndex = ip.row;
  selectedPortraitLiveCategoryID = portraitLiveCategoryData[static_cast<size_t>(ip.row)]->tag_id;
}

void PortraitLiveCategoryCollectionView::setPortraitLiveCategoryWithCompletion(ZVAPIResponseBlock completion) {
  // Without a chosen ID the completion gets failure and kNoCategoryText and no request is made; a
  // null completion is skipped.
  if (!selectedPortraitLiveCategoryID) {
    if (completion) completion(false, kNoCategoryText, ZVAPIData());
    return;
  }
  // The completion is handed to the service call as it stands.
  ZVAPIService::updatePortraitLiveCategoryWithID(*selectedPortraitLiveCategoryID, std::move(completion));
}
