/*
 * Builds and fills one flying broadcast item. The constructor stacks the bubble, avatar, three
 * icons and nickname. loadData fills them from a model and starts downloads of the avatar, honour
 * and level pictures. placeParts puts the icons in a row after the avatar and sizes the item to
 * the wider of nickname and bubble; each finished icon download calls it again, because an icon's
 * width follows its picture. A generation counter, bumped by loadData, makes any download asked
 * for an earlier model do nothing.
 */
#include "danmaku/overlays/zv_broadcast_dm_item_view.h"

#include <algorithm>

#include "danmaku/richtext/zv_frame_parser.h"
#include "foundation/shell/rank_manager.h"
#include "foundation/shell/user_avatar_manager.h"
#include "foundation/strings/zv_received_text.h"
#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_image.h"
#include "platform/ui/remote_image_loader.h"

using platform::ui::Color;
using platform::ui::Image;
using platform::ui::ImagePtr;
using platform::ui::ImageView;
using platform::ui::Rect;
using platform::ui::RemoteImageLoader;
using platform::ui::View;

ZVBroadcastDmItemView::ZVBroadcastDmItemView() : View(Rect(0, 0, kAvatarSize, kHeight)) {
  setBackgroundColor(Color::clear());
  avatarImgView = std::make_shared<ImageView>(Rect(0, 0, kAvatarSize, kAvatarSize));
  avatarImgView->setImage(avatarPlaceholderImg());
  // x = 32 / 2 − 6 = 10 puts the bubble's left end under the avatar, and y = 32 − 18 = 14 aligns
  // their bottoms; the bubble's width stays 0 until loadData.
  contentBgView = std::make_shared<View>(Rect(kAvatarSize / 2 - 6, kAvatarSize - kBubbleHeight, 0, kBubbleHeight));
  contentBgView->setBackgroundColor(Color(0, 0, 0, 0.4));
  contentBgView->setCornerRadius(kBubbleHeight / 2);
  // This is in bubble coordinates, so the text starts at 10 + 24 = 34, just past the avatar's
  // right edge at 32.
  contentView = std::make_shared<ZVRichTextView>(Rect(kAvatarSize / 2 + 8, 0, 0, 0));
  contentView->setBackgroundColor(Color::clear());
  contentView->offsetY = -3;
  contentBgView->addSubview(contentView);
  roleImgView = std::make_shared<ImageView>();
  lvlImgView = std::make_shared<ImageView>();
  medalImgView = std::make_shared<ImageView>();
  nameLb = std::make_shared<platform::ui::Label>();
  nameLb->setFont(platform::ui::Font::system(12));
  nameLb->setTextColor(zv::zv_orangeColor());
  // Keeps the nickname legible over a light picture.
  nameLb->setShadowColor(platform::ui::Color::black().withAlpha(0.4));
  nameLb->setShadowOffset({0, 1});
  // Bottom to top: bubble, avatar, role, level, medal, nickname.
  for (const platform::ui::ViewPtr& v : std::initializer_list<platform::ui::ViewPtr>{
           contentBgView, avatarImgView, roleImgView, lvlImgView, medalImgView, nameLb})
    addSubview(v);
}

ImagePtr ZVBroadcastDmItemView::avatarPlaceholderImg() {
  // Built on the first call and shared by every item; a grey square stands in when the named
  // picture is missing.
  static ImagePtr image = [] {
    Rect size(0, 0, kAvatarSize, kAvatarSize);
    ImagePtr source = Image::named("avatar_placeholder");
    if (!source) source = zv::imageWithColor(Color(0.8, 0.8, 0.8, 1), size.size);
    return zv::imageWithSize(source, size.size, kAvatarSize / 2);
  }();
  return image;
}

// Counts UTF-16 units from UTF-8 lead bytes and stops before the unit that would pass 8. Example:
// "ab😀cdefgh" counts a, b, 2 for the emoji, then c to f reach 8, so g is cut and the result is
// "ab😀cdef..."; a name of exactly 8 units comes back unchanged.
std::string ZVBroadcastDmItemView::shortName(const std::string& name) {
  constexpr size_t kUnits = 8;
  size_t units = 0, keep = 0, i = 0;
  bool cut = false;
  while (i < name.size()) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // Any byte that is not a lead byte counts as one byte and one unit.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // Clamps a sequence cut short by the end of the string, so i never passes its size.
    len = std::min(len, name.size() - i);
    size_t u = len == 4 ? 2 : 1;  // four UTF-8 bytes: a surrogate pair in UTF-16
    if (units + u > kUnits) {
      cut = true;
      break;
    }
    units += u;
    i += len;
    keep = i;
  }
  if (!cut) return name;
  return name.substr(0, keep) + "...";
}

void ZVBroadcastDmItemView::setImage(const std::string& url, const std::shared_ptr<ImageView>& imageView) {
  uint64_t generation = generation_;
  std::weak_ptr<ZVBroadcastDmItemView> weakSelf = std::static_pointer_cast<ZVBroadcastDmItemView>(shared_from_this());
  std::weak_ptr<ImageView> weakView = imageView;
  RemoteImageLoader::shared().load(url, {}, [weakSelf, weakView, generation](ImagePtr image, auto, const std::string&) {
    auto self = weakSelf.lock();
    auto view = weakView.lock();
    // Drops the reply when the item or the view is gone, the download failed, or loadData ran
    // again since the call.
    if (!self || !view || !image || self->generation_ != generation) return;
    view->setImage(image);
    // Icon widths follow the picture's aspect, so the row is placed again.
    self->placeParts();
  });
}

void ZVBroadcastDmItemView::loadData(const ZVDanMuModel& model) {
  // Bumped first, so replies for the previous model are ignored.
  ++generation_;
  uint64_t generation = generation_;
  avatarImgView->setImage(avatarPlaceholderImg());
  avatarImgView->setCornerRadius(0);
  if (auto url = ZVUserAvatarManager::userAvatarUrlForSenderIcon(model.ic, model.suid, true)) {
    std::weak_ptr<ZVBroadcastDmItemView> weakSelf = std::static_pointer_cast<ZVBroadcastDmItemView>(shared_from_this());
    RemoteImageLoader::shared().load(*url, {}, [weakSelf, generation](ImagePtr image, auto, const std::string&) {
      auto self = weakSelf.lock();
      if (!self || !image || self->generation_ != generation) return;
      self->avatarImgView->setImage(image);
      self->avatarImgView->setCornerRadius(kAvatarSize / 2);
      self->avatarImgView->setClipsToBounds(true);
    });
  }

  nameLb->setText(shortName(zv::received::bounded(model.userName, zv::received::Field::Name)));
  nameLb->sizeToFit();
  Rect nameFrame = nameLb->frame();
  // Keeps the fitted width but takes the icons' 14-point height.
  nameLb->setFrame(Rect(nameFrame.x(), nameFrame.y(), nameFrame.width(), kIconHeight));

  ZVFrameParserConfig config;
  config.showType = 1;
  config.fontSize = 12;
  auto data = ZVFrameParser::parseDanMuContent(model, config);
  contentView->setData(data);
  // Without parsed data the text takes no room. The bubble is the text width plus 32: 24 before
  // the text and 8 after, so a 100-point text gives a 132-point bubble spanning x 10 to 142.
  double w = data ? data->width : 0, h = data ? data->height : 0;
  contentView->setFrame(Rect(kAvatarSize / 2 + 8, (kBubbleHeight - h) / 2, w, h));
  Rect bubble = contentBgView->frame();
  contentBgView->setFrame(Rect(bubble.x(), bubble.y(), w + kAvatarSize / 2 + 16, kBubbleHeight));

  // Only identities 1 to 3 have a role picture; for any other value placeParts hides the empty
  // icon.
  const char* role = model.identity == 1 ? "zv_fg" : model.identity == 2 ? "zv_cg" : model.identity == 3 ? "zv_zb" : nullptr;
  roleImgView->setImage(role ? Image::named(role) : nullptr);

  auto rank = ZVRankManager::sharedManager();
  auto medal = rank->getPicWithHonor(std::to_string(model.giftLevel));
  // Cleared first so the previous model's picture never shows; with no address or an empty one,
  // the icon stays empty and hidden.
  medalImgView->setImage(nullptr);
  if (medal && !medal->empty()) setImage(*medal, medalImgView);
  auto level = rank->getPicWithLevel(std::to_string(model.userLevel));
  lvlImgView->setImage(nullptr);
  if (level && !level->empty()) setImage(*level, lvlImgView);
  placeParts();
}

void ZVBroadcastDmItemView::layoutSubviews() {
  View::layoutSubviews();
  placeParts();
}

void ZVBroadcastDmItemView::placeParts() {
  avatarImgView->setFrame(Rect(0, 0, kAvatarSize, kAvatarSize));
  Rect bubble = contentBgView->frame();
  contentBgView->setFrame(Rect(kAvatarSize / 2 - 6, kAvatarSize - kBubbleHeight, bubble.width(), kBubbleHeight));
  // Icons start 4 points right of the avatar, at x = 36, with a 4-point gap after each; an icon
  // without a picture is hidden and takes no room.
  double x = avatarImgView->frame().maxX() + 4;
  for (auto* icon : {roleImgView.get(), lvlImgView.get(), medalImgView.get()}) {
    auto image = icon->image();
    icon->setHidden(!image);
    if (!image || image->size().height <= 0) continue;
    // Scaled to 14 points high: a 28 × 14 picture gets width 28.
    double width = kIconHeight * image->size().width / image->size().height;
    icon->setFrame(Rect(x, 0, width, kIconHeight));
    x = icon->frame().maxX() + 4;
  }
  Rect name = nameLb->frame();
  nameLb->setFrame(Rect(x, 0, name.width(), name.height()));
  // The item reaches whichever ends further right, nickname or bubble, and stays 32 high; the
  // frame is set only when the width differs.
  double width = std::max(nameLb->frame().maxX(), contentBgView->frame().maxX());
  Rect f = frame();
  if (f.width() != width) setFrame(Rect(f.x(), f.y(), width, kHeight));
}
