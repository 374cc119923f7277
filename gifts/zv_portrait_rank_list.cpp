/*
 * Runs the contribution popup: a table of rank rows with a week/total switch, a blurred backdrop,
 * fade in and out, and a user card on row tap. refreshWeekRank stores both lists and picks the
 * shown one through segmentChanged, which reloads the table and shows or hides the no-data view.
 * cellForRow fills each row from arrayRank_, and fillLevelBadge loads the level picture
 * asynchronously, guarded by the cell's fill generation. showInView and dismiss share
 * showSequence_, so a fade-out that ends after a new showing leaves the popup in place.
 */
#include "gifts/zv_portrait_rank_list.h"

#include "foundation/shell/rank_manager.h"
#include "foundation/strings/zv_received_text.h"
#include "foundation/ui/fail_view.h"
#include "gifts/zv_blur_backdrop_view.h"
#include "platform/ui/image.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/remote_image_loader.h"
#include "platform/ui/screen.h"

using platform::ui::Color;
using platform::ui::Image;
using platform::ui::IndexPath;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::Rect;
using platform::ui::TableView;
using platform::ui::View;

// The layout resource "ZVPortraitRankList": the list below the switch and a close control.
struct ZVPortraitRankListLayout {
  static std::shared_ptr<ZVPortraitRankList> load() {
    auto list = std::make_shared<ZVPortraitRankList>(platform::ui::FromNib{}, Rect(0, 0, 375, 667));
    list->setBackgroundColor(Color::clear());
    auto table = std::make_shared<TableView>(Rect(0, 112, 375, 555));
    table->setIdentifier("tableView");
    table->setBackgroundColor(Color::clear());
    table->setAutoresizingMask(platform::ui::autoresizing::FlexibleWidth | platform::ui::autoresizing::FlexibleHeight);
    list->addSubview(table);
    auto close = std::make_shared<platform::ui::Button>(Rect(335, 20, 32, 32));
    close->setIdentifier("closeButton");
    close->setTitle("×");
    close->setTitleColor(Color::white());
    close->setAutoresizingMask(platform::ui::autoresizing::FlexibleLeftMargin);
    // The close button holds the popup only weakly, so the control does not keep it alive.
    std::weak_ptr<ZVPortraitRankList> weak = list;
    close->addAction(platform::ui::TouchUpInside, [weak](platform::ui::Control&) {
      if (auto l = weak.lock()) l->onCloseBtnClick();
    });
    list->addSubview(close);
    list->tableView_ = table;
    list->awakeFromNib();
    return list;
  }
};

ZVPortraitRankList::ZVPortraitRankList(platform::ui::FromNib, Rect frame) : View(frame) {}

std::shared_ptr<ZVPortraitRankList> ZVPortraitRankList::loadFromNib() { return ZVPortraitRankListLayout::load(); }

// The data lists are cleared on every call, but the switch and its constraints are built only on
// the first. The table starts with the no-data view until rows arrive.
void ZVPortraitRankList::config() {
  setClipsToBounds(true);
  arrayWeekRank_.clear();
  arryTotalRank_.clear();
  arrayRank_.clear();
  auto self = std::static_pointer_cast<ZVPortraitRankList>(shared_from_this());
  if (auto table = tableView_.lock()) {
    table->setDataSource(self);
    table->setTableDelegate(self);
    table->separatorColor = Color::clear();
    table->setContentInset({0, 0, 0, 0});
    table->setTableFooterView(std::make_shared<View>());  // no separator lines below the last row
    table->tableFooterView()->setBackgroundColor(Color::clear());
  }
  if (!segment_) {
    segment_ = std::make_shared<ZVPortraitRankListSegmentedControl>(Rect(40, 40, 284, 34),
                                                                    std::vector<std::string>{"贡献周榜", "贡献总榜"});
    segment_->addTarget<ZVPortraitRankList>(self, platform::ui::ValueChanged, [](ZVPortraitRankList& list, platform::ui::Control& c) {
      list.segmentChanged(static_cast<ZVPortraitRankListSegmentedControl&>(c));
    });
    addSubview(segment_);
    // The switch is fixed at 284×34, centered horizontally and 62 pt below the popup's top.
    addConstraints({LayoutConstraint::fixed(segment_, LayoutAttribute::Width, 284),
                    LayoutConstraint::fixed(segment_, LayoutAttribute::Height, 34),
                    LayoutConstraint::equal(segment_, LayoutAttribute::CenterX, self),
                    LayoutConstraint::equal(segment_, LayoutAttribute::Top, self, 62)});
  }
  if (auto table = tableView_.lock()) zv::showNoDataViewType(*table, true, kNoDataKind);
}

// segment_ is dereferenced, so config must have run first. The list shown follows whatever the
// switch currently has selected.
void ZVPortraitRankList::refreshWeekRank(const std::vector<ZVRankModelPtr>& week, const std::vector<ZVRankModelPtr>& total) {
  arrayWeekRank_.assign(week.begin(), week.end());
  arryTotalRank_.assign(total.begin(), total.end());
  segmentChanged(*segment_);
}

void ZVPortraitRankList::segmentChanged(ZVPortraitRankListSegmentedControl& segment) {
  // Index 0 picks the week list and any other index the total list; the chosen list is copied into
  // arrayRank_.
  arrayRank_ = segment.selectedSegmentIndex() == 0 ? arrayWeekRank_ : arryTotalRank_;
  auto table = tableView_.lock();
  if (!table) return;
  table->reloadData();
  if (!arrayRank_.empty()) {
    zv::showNoDataView(*table, false);
  } else {
    zv::showNoDataViewType(*table, true, kNoDataKind);
  }
}

int ZVPortraitRankList::numberOfRows(TableView&, int) { return static_cast<int>(arrayRank_.size()); }

platform::ui::TableViewCellPtr ZVPortraitRankList::cellForRow(TableView& table, IndexPath ip) {
  // Until a factory is registered the first dequeue returns no cell. After registering, the second
  // dequeue builds one from the code layout.
  auto cell = std::dynamic_pointer_cast<ZVPortraitRankCell>(table.dequeueReusableCell(ZVPortraitRankCell::kReuseIdentifier));
  if (!cell) {
    table.registerCell(ZVPortraitRankCell::kReuseIdentifier, [] { return ZVPortraitRankCell::loadFromNib(); });
    cell = std::dynamic_pointer_cast<ZVPortraitRankCell>(table.dequeueReusableCell(ZVPortraitRankCell::kReuseIdentifier));
  }
  // A null cell or an out-of-range row is returned unfilled.
  if (!cell || ip.row < 0 || ip.row >= static_cast<int>(arrayRank_.size())) return cell;
  // Bumping the generation here as well as in prepareForReuse makes badge loads from any earlier
  // filling of this cell fail their check.
  ++cell->fillGeneration;
  cell->setCellSubviews();
  const ZVRankModel& e = *arrayRank_[static_cast<size_t>(ip.row)];
  static const char* const kTop[] = {"levelicon_f", "levelicon_s", "levelicon_t"};
  // The first three places show a medal picture and hide the number. From the fourth place on, the
  // number is row + 1, so row 3 shows 4.
  if (ip.row < 3) {
    cell->lblRank()->setHidden(true);
    cell->imgTop()->setHidden(false);
    cell->imgTop()->setImage(Image::named(kTop[ip.row]));
  } else {
    cell->imgTop()->setHidden(true);
    cell->lblRank()->setHidden(false);
    cell->lblRank()->setText(std::to_string(ip.row + 1));
  }
  fillLevelBadge(cell, e);
  auto icon = std::static_pointer_cast<platform::ui::ImageView>(cell->imgUserIcon()->shared_from_this());
  auto& loader = platform::ui::RemoteImageLoader::shared();
  // Without a small-icon URL, any load still running into this reused image view is cancelled
  // before the placeholder is set, so a late picture from an earlier row cannot replace it.
  if (auto url = e.iconUrlSmall()) {
    loader.loadInto(icon, *url, Image::named("avatar_placeholder"));
  } else {
    loader.cancelLoad(*icon);
    icon->setImage(Image::named("avatar_placeholder"));
  }
  cell->lblName()->setText(zv::received::bounded(e.nickname.value_or(""), zv::received::Field::Name));
  std::string rs = e.rs.value_or("");
  // An rs of "-1" shows the down arrow and "0" the level one; anything else, including a missing
  // value, shows the up arrow.
  cell->imgState()->setImage(Image::named(rs == "-1" ? "Image_rank_down" : rs == "0" ? "Image_rank_fair" : "Image_rank_up"));
  return cell;
}

// The badge is cleared and shrunk to 0×0 first, so a reused cell never shows the previous row's
// badge while loading. A level with no picture URL leaves it that way.
void ZVPortraitRankList::fillLevelBadge(const std::shared_ptr<ZVPortraitRankCell>& cell, const ZVRankModel& entry) {
  auto* content = cell->contentView();
  auto setSize = [content](double w, double h) {
    if (auto c = content->constraintWithIdentifier("imgRank.width")) c->setConstant(w);
    if (auto c = content->constraintWithIdentifier("imgRank.height")) c->setConstant(h);
  };
  cell->imgRank()->setImage(nullptr);
  setSize(0, 0);
  auto url = ZVRankManager::sharedManager()->getPicWithLevel(entry.level.value_or(""));
  if (!url) return;
  std::weak_ptr<ZVPortraitRankCell> weak = cell;
  uint64_t generation = cell->fillGeneration;
  platform::ui::RemoteImageOptions options;
  // Failed URLs are tried again on later requests instead of being skipped.
  options.retryFailed = true;
  platform::ui::RemoteImageLoader::shared().load(
      *url, options, [weak, generation, setSize](platform::ui::ImagePtr image, platform::ui::RemoteImageSource, const std::string&) {
        auto c = weak.lock();
        // A badge that arrives after its cell was filled for another row belongs to nobody.
        if (!c || !image || c->fillGeneration != generation) return;
        c->imgRank()->setImage(image);
        // The badge constraints take the picture's own point size, so the badge moves with the
        // name at that size.
        if (auto w = c->contentView()->constraintWithIdentifier("imgRank.width")) w->setConstant(image->size().width);
        if (auto h = c->contentView()->constraintWithIdentifier("imgRank.height")) h->setConstant(image->size().height);
      });
}

void ZVPortraitRankList::willDisplayCell(TableView&, platform::ui::TableViewCell& cell, IndexPath) {
  cell.setBackgroundColor(Color::clear());
  if (cell.contentView()) cell.contentView()->setBackgroundColor(Color::clear());
}

void ZVPortraitRankList::didSelectRow(TableView& table, IndexPath ip) {
  // Deselecting first lets the highlight fade even for an out-of-range row. The card opens in the
  // owner controller's view if one is still set, otherwise in the popup's superview; with neither,
  // nothing opens.
  table.deselectRow(ip, true);
  if (ip.row < 0 || ip.row >= static_cast<int>(arrayRank_.size())) return;
  selectedDanmuModel_ = zvDanmuModelForRankEntry(*arrayRank_[static_cast<size_t>(ip.row)]);
  auto owner = ownerViewController.lock();
  View* place = owner ? owner->view() : superview();
  if (!place) return;
  auto self = std::static_pointer_cast<ZVPortraitRankList>(shared_from_this());
  openRankDayUserCard(rankDayUserInfoView_, self, place);
}

void ZVPortraitRankList::rankDayUserInfoViewDismissCompleted() {
  // Runs when the card finishes dismissing: it leaves the hierarchy and the reference is released.
  if (rankDayUserInfoView_) rankDayUserInfoView_->removeFromSuperview();
  rankDayUserInfoView_.reset();
}

void ZVPortraitRankList::showBlurFromView() {
  // Below system version 8, a legacy backdrop is used and the table gets a bottom inset; otherwise
  // a dark blur that resizes with the popup is used. Either one is built only once and inserted at
  // index 0, below all other subviews.
  if (platform::ui::Device::current().systemVersionNumber() < 8.0) {
    if (auto table = tableView_.lock()) table->setContentInset({0, 0, kLegacyBottomInset, 0});
    if (!blurView_) {
      blurView_ = std::make_shared<ZVBlurBackdropView>(bounds(), ZVBlurBackdropView::Kind::Legacy);
      insertSubview(blurView_, 0);
    }
    return;
  }
  if (!blurView_) {
    blurView_ = std::make_shared<ZVBlurBackdropView>(bounds(), ZVBlurBackdropView::Kind::DarkEffect);
    blurView_->setAutoresizingMask(platform::ui::autoresizing::FlexibleWidth | platform::ui::autoresizing::FlexibleHeight);
    insertSubview(blurView_, 0);
  }
}

void ZVPortraitRankList::showInView(View* host) {
  if (!host) return;
  // Each showing raises showSequence_, starts fully transparent, fills the host's bounds and fades
  // in over kFadeSeconds.
  ++showSequence_;
  showBlurFromView();
  setAlpha(0);
  setFrame(host->bounds());
  setAutoresizingMask(platform::ui::autoresizing::FlexibleWidth | platform::ui::autoresizing::FlexibleHeight);
  host->addSubview(shared_from_this());
  View::animate(kFadeSeconds, [&] { setAlpha(1); });
}

void ZVPortraitRankList::dismiss() {
  // The completion compares against the sequence captured now. If showInView ran again in the
  // meantime (1 captured, 2 current), the popup stays; otherwise it leaves its superview.
  auto weak = std::weak_ptr<ZVPortraitRankList>(std::static_pointer_cast<ZVPortraitRankList>(shared_from_this()));
  // Reopened before the fade ended: the new showing keeps the popup.
  View::animate(kFadeSeconds, [&] { setAlpha(0); }, [weak, seq = showSequence_](bool) {
    auto self = weak.lock();
    if (self && self->showSequence_ == seq) self->removeFromSuperview();
  });
}
