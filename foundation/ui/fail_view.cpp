/*
 * Builds and removes the placeholder views that cover a host view. Each is found again through a
 * fixed tag, so a second call re-frames it, skips it or removes it rather than stacking another.
 * The failure view is a light grey cover holding a centred column of a picture and a retry button
 * wired to the delegate. The no-data views are clear covers holding either a table-chosen picture
 * with a label under it, or a label alone whose height fits its text. A hide call with nothing
 * shown does nothing.
 */
#include "foundation/ui/fail_view.h"

#include <algorithm>

#include "foundation/ui/view_geometry.h"
#include "foundation/ui/zv_color.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

namespace zv {

using namespace platform::ui;

namespace {

// One row of the no-data table: the picture's asset name and the label's text; a null image name
// gives an image view with no picture.
struct NoDataKind {
  const char* image;
  const char* text;  // nullptr: the label stays empty
};

// Types 2 and 9 share a picture but differ in text; type 8 sets an empty text where type 0 sets
// none, so both end with a blank label.
NoDataKind noDataKind(int type) {
  switch (type) {
    case 0: return {"Image_no_data", nullptr};
    case 1: return {"img_no_data_follow", "暂无数据,多关注些主播吧"};
    case 2: return {"img_no_data_history", "暂无数据"};
    case 3: return {"img_no_data_task", "恭喜您已经完成全部任务!"};
    case 4: return {"img_no_data_message", "暂无数据"};
    case 5: return {"img_no_data_rank", "暂无数据"};
    case 6: return {"img_no_data_commom", "您经常观看的栏目会出现在这儿~"};
    case 7: return {"img_no_data_notice", "主播很懒,什么都没有留下"};
    case 8: return {"Image_search_nodata", ""};
    case 9: return {"img_no_data_history", "暂无直播，去其它栏目看看吧~"};
    default: return {nullptr, nullptr};
  }
}

// The one look shared by the no-data labels: clear ground, 16-point system font, light grey text,
// centred.
std::shared_ptr<Label> noDataLabel(Rect frame) {
  auto l = std::make_shared<Label>(frame);
  l->setBackgroundColor(Color::clear());
  l->setFont(Font::system(16));
  l->setTextColor(colorWithHexString("cccccc"));
  l->setTextAlignment(TextAlignment::Center);
  return l;
}

// A clear no-data view over the host's frame size, tagged and added.
std::shared_ptr<View> addNoDataView(View& host, unsigned autoresizingMask) {
  // The cover starts at the host's own origin and takes the size of the host's frame.
  Rect r = host.frame();
  auto noData = std::make_shared<View>(Rect(0, 0, r.width(), r.height()));
  noData->setBackgroundColor(Color::clear());
  noData->setTag(kNoDataViewTag);
  noData->setAutoresizingMask(autoresizingMask);
  host.addSubview(noData);
  return noData;
}

// Hides the present no-data view, or tells whether one is already shown.
bool noDataViewPresent(View& host, bool show) {
  // True tells the caller to stop: for a hide (after removing any present view), and for a show
  // when a no-data view is already there.
  View* present = host.viewWithTag(kNoDataViewTag);
  if (!show && present) present->removeFromSuperview();
  return !show || present;
}

}  // namespace

void showFailView(View& view, bool show, const std::shared_ptr<ZVFailViewDelegate>& delegate) {
  View* present = view.viewWithTag(kFailViewTag);
  if (!show) {
    if (present) present->removeFromSuperview();
    return;
  }
  // On a scroll view the cover goes to the current horizontal content offset so it sits over what
  // is visible; for example, offset 320 and width 320 give a cover at x 320, width 320.
  double x0 = 0;
  if (auto* scroll = dynamic_cast<ScrollView*>(&view)) x0 = scroll->contentOffset().x;
  Rect frame(x0, 0, view.frame().width(), view.frame().height());
  // A cover that is already shown is only re-framed and raised, so a delegate passed now is not
  // connected to its button.
  if (present) {
    present->setFrame(frame);
    view.bringSubviewToFront(present);
    return;
  }
  auto fail = std::make_shared<View>(frame);
  fail->setBackgroundColor(colorWithHexString("F6F6F6"));
  fail->setTag(kFailViewTag);
  view.addSubview(fail);

  auto container = std::make_shared<View>();
  container->setBackgroundColor(Color::clear());
  auto image = std::make_shared<ImageView>(Rect(0, 0, 190, 206));
  image->setImage(Image::named("img_loading_fail"));
  auto button = Button::make(Rect(0, 0, 140, 35));
  button->setTitle(std::string("点击重试"));
  button->setTitleColor(Color::white());
  button->setTitleFont(Font::system(15));
  button->setBackgroundColor(colorWithHexString("FF7700"));
  button->setCornerRadius(5);
  button->setClipsToBounds(true);
  // The target is connected only when the delegate says it answers; the tapped control is handed
  // on as the button.
  if (delegate && delegate->answersReqAagin()) {
    button->addTarget<ZVFailViewDelegate>(delegate, platform::ui::TouchUpInside,
                                          [](ZVFailViewDelegate& d, Control& c) { d.reqAagin(static_cast<Button*>(&c)); });
  }
  container->addSubview(image);
  container->addSubview(button);
  // The container is as wide as the wider of picture (190) and button (140) and as tall as both
  // plus an 18-point gap: 190 by 206 + 18 + 35 = 259.
  double w = std::max(wwidth(*image), wwidth(*button));
  double h = hheight(*image) + 18 + hheight(*button);
  container->setFrame(Rect(0, 0, w, h));
  container->setCenter({wwidth(*fail) / 2, hheight(*fail) / 2});
  // Both are centred at w / 2; the picture is pinned to the container's top and the button to its
  // bottom.
  image->setCenter({w / 2, hheight(*image) / 2});
  setTtop(*image, 0);
  button->setCenter({w / 2, 0});
  setBbottom(*button, h);
  fail->addSubview(container);
  view.bringSubviewToFront(fail.get());
}

void showNoDataViewType(View& view, bool show, int type) {
  // A present no-data view is kept as it is even when the type differs; a hide removes it and ends
  // here.
  if (noDataViewPresent(view, show)) return;
  Rect r = view.frame();
  // Only type 5 keeps the cover centred as the host's width changes; every other type keeps a
  // fixed frame.
  auto noData = addNoDataView(view, type == 5 ? autoresizing::FlexibleLeftMargin | autoresizing::FlexibleRightMargin
                                              : autoresizing::None);
  NoDataKind kind = noDataKind(type);
  // The picture keeps its own size, centred in the cover; the label spans the host's width 10
  // points under it.
  auto image = std::make_shared<ImageView>(kind.image ? Image::named(kind.image) : nullptr);
  image->setCenter(noData->bounds().center());
  noData->addSubview(image);
  auto label = noDataLabel(Rect(0, bbottom(*image) + 10, r.width(), 30));
  label->setNumberOfLines(1);
  if (kind.text) label->setText(kind.text);
  noData->addSubview(label);
}

void showNoDataView(View& view, bool show) { showNoDataViewType(view, show, 0); }

// The label fits its text to the host's width on any number of lines, then is centred and kept
// centred by flexible margins, while the cover follows the host's size.
void showNoDataViewTips(View& view, bool show, const std::string& tips) {
  if (noDataViewPresent(view, show)) return;
  Rect r = view.frame();
  auto noData = addNoDataView(view, autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  auto label = noDataLabel(Rect(0, 0, r.width(), 0));
  label->setNumberOfLines(0);
  label->setText(tips);
  Size fitted = label->sizeThatFits({r.width(), 0});
  label->setFrame(Rect({0, 0}, fitted));
  label->setCenter(noData->bounds().center());
  label->setAutoresizingMask(autoresizing::FlexibleLeftMargin | autoresizing::FlexibleRightMargin |
                             autoresizing::FlexibleTopMargin | autoresizing::FlexibleBottomMargin);
  noData->addSubview(label);
}

}  // namespace zv
