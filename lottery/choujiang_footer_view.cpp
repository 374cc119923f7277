/*
 * Builds the lottery footer as a column stacked top to bottom. Each element after the first two
 * labels is placed from the previous one's bottom edge: two centred grey labels, the orange action
 * button, a wrapping message label and a scroll view for the winners. refreshZhongjiangList
 * rebuilds the scroll view's labels, one 40-point rounded row every 50 points.
 */
#include "lottery/choujiang_footer_view.h"

#include "foundation/ui/zv_color.h"
#include "platform/ui/screen.h"

using namespace platform::ui;

namespace {
Color hex(const char* c) { return zv::colorWithHexString(c); }
double screenWidth() { return Screen::main().bounds().width(); }
}  // namespace

choujiangFooterView::choujiangFooterView(Rect frame) : View(frame) {
  double w = screenWidth();
  setBackgroundColor(hex("eeeeee"));
  setClipsToBounds(true);
  auto line = [&](Rect f, double size) {
    auto l = std::make_shared<Label>(f);
    l->setTextColor(hex("666666"));
    l->setBackgroundColor(Color::clear());
    l->setFont(Font::system(size));
    l->setTextAlignment(TextAlignment::Center);
    addSubview(l);
    return l;
  };
  titleLab = line(Rect(0, 32, w, 15), 14);
  timeLab = line(Rect(0, 62, w, 18), 18);
  // Centred 180 wide: a width of 375 gives x 97.5. The top is the time line's bottom at 80 plus
  // 26, which is 106.
  choujiangBtn = Button::make(Rect((w - 180) / 2, timeLab->frame().maxY() + 26, 180, 44));
  choujiangBtn->setTitleColor(hex("ffffff"), control_state::Normal);
  choujiangBtn->setTitleColor(hex("dddddd"), control_state::Highlighted);
  choujiangBtn->setTitleFont(Font::system(14));
  choujiangBtn->setBackgroundColor(hex("ec6941"));
  choujiangBtn->setCornerRadius(6.0);
  choujiangBtn->setClipsToBounds(true);
  addSubview(choujiangBtn);
  // Inset 26 on each side, 40 below the button: y 106 + 44 + 40 = 190. The scroll view then starts
  // at 190 + 35 + 16 = 241.
  msgLab = line(Rect(26, choujiangBtn->frame().maxY() + 40, w - 52, 35), 14);
  msgLab->setTextColor(hex("999999"));
  msgLab->setNumberOfLines(0);
  scrollView = std::make_shared<ScrollView>(Rect(0, msgLab->frame().maxY() + 16, w, 150));
  scrollView->setBackgroundColor(Color::clear());
  scrollView->showsVerticalScrollIndicator = true;
  addSubview(scrollView);
}

void choujiangFooterView::refreshZhongjiangList(const std::vector<std::string>& names) {
  // Iterates over a copy, because removing views changes the live list. Only labels are removed;
  // other kinds of subviews stay.
  for (auto sub : std::vector<ViewPtr>(scrollView->subviews())) {
    if (sub->isKindOf(Label::kClassName)) sub->removeFromSuperview();
  }
  // 50 points per name: 3 names fill exactly the 150-point frame, and 0 names give an empty
  // content size.
  scrollView->setContentSize(Size(0, 50.0 * static_cast<double>(names.size())));
  scrollView->setContentOffset(Point{0, 0});
  double w = screenWidth();
  for (size_t i = 0; i < names.size(); ++i) {
    // Row i starts at 50 × i and is 40 tall, leaving a 10-point gap between rows.
    auto l = std::make_shared<Label>(Rect(12, 50.0 * static_cast<double>(i), w - 24, 40));
    l->setBackgroundColor(Color::white());
    l->setCornerRadius(6.0);
    l->setClipsToBounds(true);
    l->setFont(Font::system(14));
    l->setTextAlignment(TextAlignment::Center);
    l->setTextColor(hex("EC6941"));
    l->setText(names[i]);
    scrollView->addSubview(l);
  }
}
