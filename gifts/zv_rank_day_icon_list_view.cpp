/*
 * Shows up to kMaxEntries rank entries as round avatars in a horizontal collection view and opens
 * a contributor card on tap. setUp builds the collection view once and makes this view its data
 * source and delegate. refreshViewWithData stores a truncated copy of the list, and cells read it
 * by row. didSelectItem turns the chosen entry into a danmu model that the card reads back through
 * the delegate method. The card is held in rankDayUserInfoView_ while it is open and released once
 * its popup finishes dismissing.
 */
#include "gifts/zv_rank_day_icon_list_view.h"

#include "platform/ui/image.h"
#include "platform/ui/remote_image_loader.h"

using platform::ui::CollectionView;
using platform::ui::Color;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::IndexPath;
using platform::ui::Rect;
using platform::ui::View;

ZVRankDayIconListViewCell::ZVRankDayIconListViewCell(Rect frame) : CollectionViewCell(frame, kReuseIdentifier) {
  headerImageView_ = std::make_shared<ImageView>(bounds());
  headerImageView_->setAutoresizingMask(platform::ui::autoresizing::FlexibleWidth | platform::ui::autoresizing::FlexibleHeight);
  contentView()->addSubview(headerImageView_);
}

void ZVRankDayIconListViewCell::configWithHeaderImageURL(const std::optional<std::string>& url) {
  auto& loader = platform::ui::RemoteImageLoader::shared();
  if (url && !url->empty()) {
    // The placeholder stays visible until the remote avatar arrives.
    loader.loadInto(headerImageView_, *url, Image::named("avatar_placeholder"));
  } else {
    // A reused cell must not keep the avatar of the entry it showed before.
    loader.cancelLoad(*headerImageView_);
    headerImageView_->setImage(Image::named("avatar_placeholder"));
  }
}

void ZVRankDayIconListViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  headerImageView_->setFrame(contentView()->bounds());
  // The radius is taken from the current width, so the avatar is a circle at any cell size; 32 pt
  // items give 16.
  headerImageView_->setCornerRadius(headerImageView_->frame().width() / 2);
  headerImageView_->setClipsToBounds(true);
}

ZVRankDayIconListView::ZVRankDayIconListView(Rect frame) : View(frame) {}

std::shared_ptr<ZVRankDayIconListView> ZVRankDayIconListView::make() {
  auto view = std::make_shared<ZVRankDayIconListView>();
  view->setUp();
  return view;
}

void ZVRankDayIconListView::setUp() {
  // Both make() and awakeFromNib call setUp; a second call returns here instead of adding another
  // collection view.
  if (collectionView_) return;
  setBackgroundColor(Color::clear());
  platform::ui::FlowLayout layout;
  layout.scrollDirection = platform::ui::ScrollDirection::Horizontal;
  layout.itemSize = {kItemSide, kItemSide};
  collectionView_ = std::make_shared<CollectionView>(bounds(), layout);
  collectionView_->setAutoresizingMask(platform::ui::autoresizing::FlexibleWidth | platform::ui::autoresizing::FlexibleHeight);
  collectionView_->setBackgroundColor(Color::clear());
  collectionView_->showsHorizontalScrollIndicator = false;
  collectionView_->showsVerticalScrollIndicator = false;
  // shared_from_this needs the view to be owned by a shared_ptr already, which is why this work
  // sits in setUp and not in the constructor.
  auto self = std::static_pointer_cast<ZVRankDayIconListView>(shared_from_this());
  collectionView_->setDataSource(self);
  collectionView_->setCollectionDelegate(self);
  collectionView_->registerCell(ZVRankDayIconListViewCell::kReuseIdentifier,
                                [] { return std::make_shared<ZVRankDayIconListViewCell>(Rect(0, 0, kItemSide, kItemSide)); });
  addSubview(collectionView_);
}

void ZVRankDayIconListView::refreshViewWithData(const std::optional<std::vector<ZVRankModelPtr>>& data) {
  // A missing list leaves the data and display as they are, while an empty list clears them.
  if (!data) return;
  // Only the first 30 entries are kept; 45 entries show 30.
  size_t n = std::min(data->size(), kMaxEntries);
  rankDayData_.assign(data->begin(), data->begin() + static_cast<std::ptrdiff_t>(n));
  // Before setUp there is no collection view to reload, but the data is still stored.
  if (collectionView_) collectionView_->reloadData();
}

int ZVRankDayIconListView::numberOfItems(CollectionView&, int) { return static_cast<int>(rankDayData_.size()); }

platform::ui::CollectionViewCellPtr ZVRankDayIconListView::cellForItem(CollectionView& view, IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<ZVRankDayIconListViewCell>(view.dequeueReusableCell(ZVRankDayIconListViewCell::kReuseIdentifier));
  // If the dequeued cell is not of this type, the cast gives null and that is returned; a row out
  // of range returns the cell unconfigured.
  if (cell && ip.row >= 0 && ip.row < static_cast<int>(rankDayData_.size())) {
    cell->configWithHeaderImageURL(rankDayData_[static_cast<size_t>(ip.row)]->iconUrlBig());
  }
  return cell;
}

void ZVRankDayIconListView::didSelectItem(CollectionView& view, IndexPath ip) {
  // Deselecting at once leaves no lasting selection after a tap.
  view.selectItem(std::nullopt);
  if (ip.row < 0 || ip.row >= static_cast<int>(rankDayData_.size())) return;
  // Stored before the card opens, because un-hiding the card asks for it through
  // danmuModelForSetupRankDayUserInfoView.
  selectedDanmuModel_ = zvDanmuModelForRankEntry(*rankDayData_[static_cast<size_t>(ip.row)]);
  auto owner = ownerViewController.lock();
  View* place = owner ? owner->view() : nullptr;
  // Without an owner controller or its view no card opens, but selectedDanmuModel_ has already
  // changed.
  if (!place) return;
  auto self = std::static_pointer_cast<ZVRankDayIconListView>(shared_from_this());
  openRankDayUserCard(rankDayUserInfoView_, self, place);
}

void ZVRankDayIconListView::rankDayUserInfoViewDismissCompleted() {
  // Releasing the card here makes the next tap load a fresh one through openRankDayUserCard.
  if (rankDayUserInfoView_) rankDayUserInfoView_->removeFromSuperview();
  rankDayUserInfoView_.reset();
}
