// The explorer driven over a few screens of its own, in process: a root screen under a first-use
// guide, a list pushed on it with a detail pushed on that, a form whose buttons each close it, a
// sheet presented over the root; and, where a row plants them, a screen whose popup's close
// stands where the screen's back stands, a button that does nothing at first, a tip left on the
// window, a camera screen without its start, a table of switches (one that turns itself back, a
// table that grows at each opening), a sheet over the root that dims the window (and leaves the
// dim), an input bar that its keyboard leaves just below the window. Each row plants one
// behaviour and names the finding the walk (or the replay of the walk's finding) must give.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/explore/session.h"
#include "foundation/ui/zv_toast.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/runtime.h"
#include "platform/ui/simple_controls.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "tests/app/explore/explorer_run.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

// What a fixture plants.
struct Plants {
  bool backToRoot = false;      // the detail's back button pops to the root
  bool keepMemory = false;      // each opening of the form keeps 12 MB
  bool blockSecondTap = false;  // the root's refresh blocks 3 s on its second tap
  bool blockSecondLike = false;  // the detail's like closes it, and blocks 3 s on its second over all openings
  bool noDetail = false;        // the list offers no way to its detail
  bool countField = false;      // the list's detail opens only while its count field holds a number
  bool closeOverBack = false;   // a screen's popup closes by a button where the screen's back is, blocking 3 s on its second tap
  bool firstTapInert = false;   // the root's confirm does nothing on its first tap
  bool tipStays = false;        // the form's save leaves its tip on the window (else the tip goes after 0.3 s)
  bool toastStays = false;      // the form's "提交" shows a toast of an hour, which stays once the form closed
  bool camera = false;          // the root opens a camera screen, which offers no start
  // The root's controls whose first tap changes only what the window's views do not draw as
  // views: a switch, a button that gives a field the focus (the keyboard comes), and a bar item
  // that shows nothing.
  bool quietFirstTaps = false;
  bool rowSwitchInert = false;  // the table's second row's switch turns itself back on its first tap
  bool listGrows = false;       // the table adds its rows again at each opening
  bool titleGrows = false;      // the table's title shows its text once more at each opening
  bool menu = false;            // the root's "换壁纸" shows a menu (its fold first, then album and camera)
  bool albumInert = false;      // the menu's album does nothing
  bool keypad = false;          // the root's "说点什么" shows a bar whose "表情" shows a page of keys
  bool keyInert = false;        // the page's second key does nothing
  bool askOnce = false;         // the root's "开播" asks a question over the screen at its first tap only
  bool sheet = false;           // the root shows a sheet that dims the window while it is up
  bool dimStays = false;        // the sheet's dim stays on the window once the sheet closed
  bool tipOverDetail = false;   // the list's first opening in a run shows a tip over its detail button
  bool inputBar = false;        // the root's "弹幕" shows an input bar that rides the keyboard
  bool rowBlocks = false;       // the table's row "震动" blocks 3 s on its tap
  bool rowsTurn = false;        // the table's rows come in another order (as a chat's do on another run)
  // The root's "美颜" slides a panel in over a clear area that closes it (first in the tree); the
  // panel's switch turns its sliders off and on.
  bool panel = false;
  bool sliderBlocks = false;    // the panel's second slider blocks 3 s on its second slide
  // Under the root's controls, first in its tree, a preview over the whole screen that answers a
  // tap with a gesture (a camera's, which focuses); a tip over the root hides it and the others
  // until tapped, and the root's "关预览" turns the preview off for good.
  bool preview = false;
  bool previewBlocks = false;   // the preview blocks 3 s on its second tap
  // The root's "名片" shows a viewer's card: "取消关注" at its first showing only (later showings
  // are of viewers not followed: "关注"), "举报", which closes the card, and its "×".
  bool card = false;
  // The root's "面板" and "卡片" each show a popup whose close has the identifier "closeButton"
  // ("完成" and "×"); planted, the panel's "完成" does nothing.
  bool twoCloses = false;
  bool doneInert = false;
  // The list's "详情" opens the detail at its first tap only, and does nothing after.
  bool worksOnce = false;
  // The root's "磨皮" slider (0.2 at first) and its "重置", which sets it to 0.2 again (planted:
  // does nothing).
  bool reset = false;
  bool resetInert = false;
};

// What the planted form keeps, freed when its fixture goes.
std::vector<std::vector<char>> kept;
// The list's count, kept from one opening to the next as a setting is.
std::string countText = "10";
// The likes of every detail opened, as a service behind the screens counts them.
int likes = 0;
// Whether the list showed its first-use tip in this run (a setting would keep it so).
bool detailTipShown = false;
// Whether the list's "详情" (planted to work once) was used in this run.
bool onceUsed = false;

using testsupport::addButton;

// The planted blocks of the main thread, all in one place.
[[gnu::noinline]] void holdMainThread() {
  ::usleep(3'000'000);
  asm volatile("" ::: "memory");
}

// A control with no identifier: named by what it shows.
void addUnnamed(View& on, const std::string& title, int row, std::function<void()> action) {
  auto b = Button::make(Rect(40, 80 + 60 * row, 240, 44));
  b->setTitle(title);
  b->addAction(TouchUpInside, [action = std::move(action)](Control&) { action(); });
  on.addSubview(b);
}

void pop(ViewController& vc) {
  if (auto* nav = vc.navigationController()) nav->popViewController(true);
}

class ZVFixtureDetail : public ViewController {
  PLATFORM_CLASS(ZVFixtureDetail, ViewController)
 public:
  explicit ZVFixtureDetail(const Plants& plants) : plants_(plants) {}
  void viewDidLoad() override {
    addButton(*this, "backBtn", "返回", 0, [this] {
      auto* nav = navigationController();
      if (nav && plants_.backToRoot)
        nav->popToRootViewController(true);
      else
        pop(*this);
    });
    addButton(*this, "likeBtn", "赞", 1, [this] {
      // A like closes the detail: its second comes on another opening.
      if (plants_.blockSecondLike && ++likes == 2) holdMainThread();
      pop(*this);
    });
  }

 private:
  Plants plants_;
};

class ZVFixtureList : public ViewController {
  PLATFORM_CLASS(ZVFixtureList, ViewController)
 public:
  explicit ZVFixtureList(const Plants& plants) : plants_(plants) {}
  void viewDidLoad() override {
    addButton(*this, "backBtn", "返回", 0, [this] { pop(*this); });
    // Above the detail's button: the walk meets it first.
    std::shared_ptr<TextField> count;
    if (plants_.countField) {
      count = std::make_shared<TextField>(Rect(40, 20, 240, 44));
      count->setText(countText);
      view()->insertSubview(count, 0);
    }
    count_ = count;
    if (!plants_.noDetail)
      addButton(*this, "detailBtn", "详情", 1, [this, weak = std::weak_ptr<TextField>(count)] {
        auto field = weak.lock();
        const bool number = !field || (!field->text().empty() &&
                                       field->text().find_first_not_of("0123456789") == std::string::npos);
        if (number && !(plants_.worksOnce && std::exchange(onceUsed, true)))
          navigationController()->pushViewController(std::make_shared<ZVFixtureDetail>(plants_), true);
      });
    if (plants_.tipOverDetail && !std::exchange(detailTipShown, true)) {
      // Over the detail's button, gone at its tap.
      auto tip = Button::make(Rect(20, 130, 280, 60));
      tip->setTitle("知道了");
      tip->setBackgroundColor(Color{0, 0, 0, 0.6});
      tip->addAction(TouchUpInside, [](Control& c) { c.setHidden(true); });
      view()->addSubview(tip);
    }
  }
  void viewWillDisappear(bool animated) override {
    if (auto count = count_.lock()) countText = count->text();
    ViewController::viewWillDisappear(animated);
  }

 private:
  Plants plants_;
  std::weak_ptr<TextField> count_;
};

// What the form's save shows on the window for a moment.
class ZVFixtureTipView : public View {
  PLATFORM_CLASS(ZVFixtureTipView, View)
};
std::vector<TimerPtr> tips;

// A form whose every button saves and closes it: the walk opens it again for the next one.
class ZVFixtureForm : public ViewController {
  PLATFORM_CLASS(ZVFixtureForm, ViewController)
 public:
  explicit ZVFixtureForm(const Plants& plants) : plants_(plants) {}
  void viewDidLoad() override {
    if (plants_.keepMemory) kept.emplace_back(12u << 20, 1);
    // First in the tree: the walk taps it before a save closes the form.
    if (plants_.toastStays) addButton(*this, "submitBtn", "提交", 8, [] { ZVToast::showWithText("正在提交", 3600); });
    for (int i = 0; i < 8; ++i)
      addButton(*this, "saveBtn" + std::to_string(i), "保存", i, [this, i] {
        if (i == 0) showTip();
        pop(*this);
      });
  }

 private:
  // A tip on the window over whatever comes next, gone after 0.3 s unless planted to stay.
  void showTip() {
    auto window = view()->window();
    if (!window) return;
    auto tip = std::make_shared<ZVFixtureTipView>();
    tip->setFrame(Rect(60, 300, 200, 40));
    tip->setBackgroundColor(Color{0, 0, 0, 0.7});
    tip->setUserInteractionEnabled(false);
    window->addSubview(tip);
    if (!plants_.tipStays)
      tips.push_back(runtime::scheduleTimer(0.3, false, [weak = std::weak_ptr<View>(tip)] {
        if (auto t = weak.lock()) t->removeFromSuperview();
      }));
  }

 private:
  Plants plants_;
};

// A table of settings, each row's switch its own; planted, one turns itself back on its first
// tap, or the table adds its rows again at each opening.
class ZVFixtureSettings : public ViewController, public TableDataSource, public TableDelegate {
  PLATFORM_CLASS(ZVFixtureSettings, ViewController)
 public:
  explicit ZVFixtureSettings(const Plants& plants) : plants_(plants) {}
  void viewDidLoad() override {
    ++openings;
    addButton(*this, "backBtn", "返回", 0, [this] { pop(*this); });
    table_ = std::make_shared<TableView>(Rect(0, 140, 320, 400));
    table_->registerCell("row", [] { return std::make_shared<TableViewCell>(CellStyle::Default, "row"); });
    table_->setDataSource(std::dynamic_pointer_cast<TableDataSource>(shared_from_this()));
    if (plants_.rowBlocks) table_->setTableDelegate(std::dynamic_pointer_cast<TableDelegate>(shared_from_this()));
    view()->addSubview(table_);
    table_->reloadData();
    if (plants_.titleGrows) {
      auto title = std::make_shared<Label>(Rect(0, 100, 320, 30));
      std::string text;
      for (int i = 0; i < openings; ++i) text += "设置标题";
      title->setText(text);
      view()->addSubview(title);
    }
  }
  int numberOfRows(TableView&, int) override { return plants_.listGrows ? 2 * openings : 3; }
  TableViewCellPtr cellForRow(TableView& table, IndexPath ip) override {
    static const char* const titles[] = {"声音", "震动", "提醒"};
    auto cell = table.dequeueReusableCell("row");
    cell->textLabel()->setText(titles[(ip.row + (plants_.rowsTurn ? 2 : 0)) % 3]);
    auto toggle = std::make_shared<Switch>(Rect(0, 0, 51, 31));
    const bool inert = plants_.rowSwitchInert && ip.row == 1;
    toggle->addAction(ValueChanged, [inert](Control& c) {
      if (inert && ++inertTaps == 1) static_cast<Switch&>(c).setOn(!static_cast<Switch&>(c).isOn());
    });
    cell->accessoryView = toggle;
    return cell;
  }
  void didSelectRow(TableView& table, IndexPath ip) override {
    if (auto cell = table.cellForRow(ip); cell && cell->textLabel()->text() == "震动") holdMainThread();
  }
  static inline int openings = 0, inertTaps = 0;

 private:
  Plants plants_;
  std::shared_ptr<TableView> table_;
};

// A bottom sheet over the root: its ground a button, a choice inside; the window dims while it
// is up (planted: the dim stays once it closed).
class ZVFixtureSheetGround : public Button {
  PLATFORM_CLASS(ZVFixtureSheetGround, Button)
 public:
  using Button::Button;
};
class ZVFixtureDimView : public View {
  PLATFORM_CLASS(ZVFixtureDimView, View)
};

class ZVFixtureSheet : public ViewController {
  PLATFORM_CLASS(ZVFixtureSheet, ViewController)
 public:
  void viewDidLoad() override {
    addButton(*this, "okBtn", "好", 0, [this] { dismissViewController(true); });
    addButton(*this, "closeBtn", "关闭", 1, [this] { dismissViewController(true); });
  }
};

// A guide over the whole screen, tapped through once.
class ZVFixtureGuideView : public View {
  PLATFORM_CLASS(ZVFixtureGuideView, View)
};

// A popup over the whole screen, its close where the screen's back stands.
class ZVFixtureCategoryPopup : public View {
  PLATFORM_CLASS(ZVFixtureCategoryPopup, View)
};

// Buttons without identifiers: its back, and a choice that shows the popup; the popup's close
// blocks on its second tap over the run.
class ZVFixtureCategory : public ViewController {
  PLATFORM_CLASS(ZVFixtureCategory, ViewController)
 public:
  void viewDidLoad() override {
    addUnnamed(*view(), "返回", 0, [this] { pop(*this); });
    addUnnamed(*view(), "选择", 1, [this] {
      auto popup = std::make_shared<ZVFixtureCategoryPopup>();
      popup->setFrame(Rect(0, 0, 2000, 2000));
      popup->setBackgroundColor(Color{0, 0, 0, 0.5});
      std::weak_ptr<View> weak = popup;
      addUnnamed(*popup, "×", 0, [weak] {
        if (++closes == 2) holdMainThread();
        if (auto p = weak.lock()) p->removeFromSuperview();
      });
      view()->addSubview(popup);
    });
  }
  static inline int closes = 0;
};

// A camera screen whose start never shows.
class ZVFixtureCamera : public ViewController {
  PLATFORM_CLASS(ZVFixtureCamera, ViewController)
 public:
  void viewDidLoad() override {
    addButton(*this, "backBtn", "返回", 0, [this] { pop(*this); });
  }
};

// A bar on the window that rides the keyboard as its field's accessory, kept on the window, just
// below it, while the keyboard is down (its next showing needs it there). A line past ten
// characters shows a tip for 2 s, as a toast does.
class ZVFixtureInputBar : public View, public TextFieldDelegate {
  PLATFORM_CLASS(ZVFixtureInputBar, View)
 public:
  static std::shared_ptr<ZVFixtureInputBar> make(double width, double below) {
    auto bar = std::make_shared<ZVFixtureInputBar>();
    bar->setFrame(Rect(0, below, width, 42));
    bar->setBackgroundColor(Color{0, 0, 0, 0.5});
    bar->field = std::make_shared<TextField>(Rect(10, 6, width - 20, 30));
    bar->field->setIdentifier("barField");
    bar->field->setDelegate(bar);
    bar->field->addAction(EditingChanged, [weak = std::weak_ptr<View>(bar)](Control& c) {
      auto self = weak.lock();
      Window* window = self ? self->window() : nullptr;
      if (!window || platform::ui::characterCount(static_cast<TextField&>(c).text()) <= 10) return;
      auto tip = std::make_shared<ZVFixtureTipView>();
      tip->setFrame(Rect(60, 200, 200, 40));
      tip->setBackgroundColor(Color{0, 0, 0, 0.7});
      tip->setUserInteractionEnabled(false);
      window->addSubview(tip);
      tips.push_back(runtime::scheduleTimer(2, false, [weak = std::weak_ptr<View>(tip)] {
        if (auto t = weak.lock()) t->removeFromSuperview();
      }));
    });
    bar->addSubview(bar->field);
    return bar;
  }
  // The field holds its accessory only while edited: the bar holds the field.
  bool textFieldShouldBeginEditing(TextField& f) override {
    f.inputAccessoryView = shared_from_this();
    return true;
  }
  void textFieldDidEndEditing(TextField& f) override { f.inputAccessoryView = nullptr; }
  std::shared_ptr<TextField> field;
};

// A camera's preview: it answers a tap (a gesture, no control) wherever it is touched.
class ZVFixturePreview : public View {
  PLATFORM_CLASS(ZVFixturePreview, View)
 public:
  using View::View;
};

class ZVFixtureHome : public ViewController {
  PLATFORM_CLASS(ZVFixtureHome, ViewController)
 public:
  explicit ZVFixtureHome(const Plants& plants) : plants_(plants) {}
  void viewDidLoad() override {
    std::shared_ptr<ZVFixturePreview> preview;
    if (plants_.preview) {
      preview = std::make_shared<ZVFixturePreview>(Screen::main().bounds());
      view()->addSubview(preview);
    }
    addButton(*this, "listBtn", "列表", 0, [this] {
      navigationController()->pushViewController(std::make_shared<ZVFixtureList>(plants_), true);
    });
    addButton(*this, "formBtn", "表单", 1, [this] {
      navigationController()->pushViewController(std::make_shared<ZVFixtureForm>(plants_), true);
    });
    addButton(*this, "moreBtn", "更多", 2, [this] {
      navigationController()->presentViewController(std::make_shared<ZVFixtureSheet>(), true);
    });
    auto state = std::make_shared<Label>(Rect(40, 20, 240, 30));
    view()->addSubview(state);
    addButton(*this, "refreshBtn", "刷新", 3, [this, state] {
      if (++refreshes_ == 2 && plants_.blockSecondTap) holdMainThread();
      state->setText("刷新 " + std::to_string(refreshes_));
    });
    if (plants_.closeOverBack)
      addButton(*this, "categoryBtn", "分类", 4, [this] {
        navigationController()->pushViewController(std::make_shared<ZVFixtureCategory>(), true);
      });
    if (plants_.firstTapInert)
      addButton(*this, "confirmBtn", "确定", 5, [this, state] {
        if (++confirms_ > 1) state->setText("已确定");
      });
    if (plants_.quietFirstTaps) {
      auto field = std::make_shared<TextField>(Rect(40, 440, 240, 44));
      view()->addSubview(field);
      addButton(*this, "writeBtn", "写", 7, [weak = std::weak_ptr<TextField>(field)] {
        if (auto f = weak.lock()) f->becomeFirstResponder();
      });
      auto toggle = std::make_shared<Switch>(Rect(40, 560, 51, 31));
      toggle->setIdentifier("muteSwitch");
      view()->addSubview(toggle);
      addButton(*this, "emptyBtn", "", 9, [] {});
    }
    if (plants_.rowSwitchInert || plants_.listGrows || plants_.titleGrows || plants_.rowBlocks)
      addButton(*this, "settingsBtn", "设置", 8, [this] {
        navigationController()->pushViewController(std::make_shared<ZVFixtureSettings>(plants_), true);
      });
    if (plants_.sheet) addSheet();
    if (plants_.menu) addMenu(state);
    if (plants_.keypad) addKeypad(state);
    if (plants_.panel) addPanel(state);
    if (plants_.card) addCard(state);
    if (plants_.twoCloses) addTwoCloses();
    if (plants_.reset) addReset();
    if (preview) addPreview(preview, state);
    if (plants_.inputBar)
      addButton(*this, "barBtn", "弹幕", 6, [this] {
        Window* w = view()->window();
        if (!w) return;
        if (!bar_) bar_ = ZVFixtureInputBar::make(w->bounds().width(), w->bounds().height());
        w->addSubview(bar_);
        bar_->field->becomeFirstResponder();
      });
    if (plants_.askOnce)
      addButton(*this, "goBtn", "开播", 5, [this, state] {
        if (asked_++ == 0)
          ask();
        else
          state->setText("开播 " + std::to_string(asked_));
      });
    if (plants_.camera)
      addButton(*this, "cameraBtn", "开播", 6, [this] {
        navigationController()->pushViewController(std::make_shared<ZVFixtureCamera>(), true);
      });
    // A fresh home shows the guide over everything; its one button takes it away.
    auto guide = std::make_shared<ZVFixtureGuideView>();
    guide->setFrame(Rect(0, 0, 2000, 2000));  // over the screen in either orientation
    guide->setBackgroundColor(Color{0, 0, 0, 0.5});
    auto gotIt = Button::make(Rect(40, 400, 240, 44));
    gotIt->setTitle("知道了");
    std::weak_ptr<View> weak = guide;
    gotIt->addAction(TouchUpInside, [weak](Control&) {
      if (auto g = weak.lock()) g->removeFromSuperview();
    });
    guide->addSubview(gotIt);
    view()->addSubview(guide);
  }

 private:
  // The sheet's opener, the sheet (its ground over the screen, a choice inside that closes it)
  // and the dim it puts on the window while it is up.
  void addSheet() {
    auto ground = std::make_shared<ZVFixtureSheetGround>(Rect(0, 0, 2000, 2000));
    ground->setHidden(true);
    std::weak_ptr<View> weakGround = ground;
    auto close = [this, weakGround] {
      if (auto g = weakGround.lock()) g->setHidden(true);
      if (auto d = dim_.lock(); d && !plants_.dimStays) d->removeFromSuperview();
    };
    auto choice = Button::make(Rect(40, 500, 240, 44));
    choice->setIdentifier("choiceBtn");
    choice->setTitle("选定");
    choice->addAction(TouchUpInside, [close](Control&) { close(); });
    ground->addSubview(choice);
    ground->addAction(TouchUpInside, [close](Control&) { close(); });
    view()->addSubview(ground);
    addButton(*this, "sheetBtn", "选项", 7, [this, weakGround] {
      auto g = weakGround.lock();
      Window* w = view()->window();
      if (!g || !w) return;
      view()->bringSubviewToFront(g.get());
      g->setHidden(false);
      auto dim = std::make_shared<ZVFixtureDimView>();
      dim->setFrame(Rect(0, 0, 2000, 2000));
      dim->setBackgroundColor(Color{0, 0, 0, 0.3});
      dim->setUserInteractionEnabled(false);
      w->addSubview(dim);
      dim_ = dim;
    });
  }

  // A menu that "换壁纸" shows on the screen itself and its fold "收起" hides again, the fold
  // first in the tree: a walk that takes the controls in the tree's order folds it before the
  // others were tapped.
  void addMenu(const std::shared_ptr<Label>& state) {
    auto item = [&](const char* id, const char* title, double x, std::function<void()> action) {
      auto b = Button::make(Rect(x, 320, 60, 44));
      b->setIdentifier(id);
      b->setTitle(title);
      b->addAction(TouchUpInside, [action = std::move(action)](Control&) { action(); });
      view()->addSubview(b);
      return b;
    };
    auto items = std::make_shared<std::vector<std::weak_ptr<View>>>();
    auto show = [items](bool shown) {
      for (const auto& w : *items)
        if (auto v = w.lock()) v->setHidden(!shown);
    };
    item("wallBtn", "换壁纸", 0, [show] { show(true); });
    for (auto b : {item("foldBtn", "收起", 65, [show] { show(false); }),
                   item("albumBtn", "相册", 130, [this, state] {
                     if (!plants_.albumInert) state->setText("相册");
                   }),
                   item("shootBtn", "拍照", 195, [state] { state->setText("拍照"); })}) {
      b->setHidden(true);
      items->push_back(b);
    }
  }

  // An input bar that "说点什么" shows, its "表情" a page of keys under it; the page's "发送",
  // first in the tree, hides the bar and the page: the keys come back only through both taps.
  void addKeypad(const std::shared_ptr<Label>& state) {
    auto item = [&](const char* id, const char* title, double x, double y, bool hidden, std::function<void()> action) {
      auto b = Button::make(Rect(x, y, 60, 44));
      b->setIdentifier(id);
      b->setTitle(title);
      b->setHidden(hidden);
      b->addAction(TouchUpInside, [action = std::move(action)](Control&) { action(); });
      view()->addSubview(b);
      return std::weak_ptr<View>(b);
    };
    auto bar = std::make_shared<std::weak_ptr<View>>();
    auto page = std::make_shared<std::vector<std::weak_ptr<View>>>();
    auto show = [](const std::weak_ptr<View>& w, bool shown) {
      if (auto v = w.lock()) v->setHidden(!shown);
    };
    item("talkBtn", "说点什么", 0, 380, false, [bar, show] { show(*bar, true); });
    *bar = item("faceBtn", "表情", 65, 380, true, [page, show] {
      for (const auto& k : *page) show(k, true);
    });
    page->push_back(item("pageSendBtn", "发送", 0, 440, true, [bar, page, show] {
      show(*bar, false);
      for (const auto& k : *page) show(k, false);
    }));
    page->push_back(item("smileBtn", "笑", 65, 440, true, [state] { state->setText("笑"); }));
    page->push_back(item("cryBtn", "哭", 130, 440, true, [this, state] {
      if (!plants_.keyInert) state->setText("哭");
    }));
  }

  // A panel over the screen: a clear area over all of it that closes it, first in the tree, and
  // the inner panel that slides in from below over 0.3 s, with a switch that turns the sliders
  // below it off (they take no touch then) and on again.
  void addPanel(const std::shared_ptr<Label>& state) {
    const Rect whole = Screen::main().bounds();
    auto panel = std::make_shared<View>(whole);
    panel->setHidden(true);
    auto clear = Button::make(whole);
    clear->setIdentifier("clearArea");
    clear->setBackgroundColor(Color::clear());
    panel->addSubview(clear);
    const Rect in(0, whole.height() - 200, whole.width(), 200), below(0, whole.height(), whole.width(), 200);
    auto inner = std::make_shared<View>(below);
    inner->setBackgroundColor(Color{0, 0, 0, 0.75});
    panel->addSubview(inner);
    auto onOff = std::make_shared<Switch>(Rect(whole.width() - 67, 10, 51, 31));
    onOff->setIdentifier("panelSwitch");
    onOff->setOn(true);
    inner->addSubview(onOff);
    auto sliders = std::make_shared<View>(Rect(0, 50, whole.width(), 140));
    inner->addSubview(sliders);
    for (int i = 0; i < 2; ++i) {
      auto slider = std::make_shared<Slider>(Rect(20, 10 + 60 * i, whole.width() - 40, 30));
      slider->setIdentifier(i == 0 ? "smoothSlider" : "whiteSlider");
      slider->addAction(ValueChanged, [this, state, i](Control&) {
        // Each slide sends two changes (to the end, then back to the middle).
        if (++slides_[i] == 3 && i == 1 && plants_.sliderBlocks) holdMainThread();
        state->setText("滑 " + std::to_string(i));
      });
      sliders->addSubview(slider);
    }
    onOff->addAction(ValueChanged, [weak = std::weak_ptr<View>(sliders)](Control& c) {
      if (auto s = weak.lock()) s->setUserInteractionEnabled(static_cast<Switch&>(c).isOn());
    });
    std::weak_ptr<View> weakPanel = panel, weakInner = inner;
    clear->addAction(TouchUpInside, [weakPanel](Control&) {
      if (auto p = weakPanel.lock()) p->setHidden(true);
    });
    view()->addSubview(panel);
    addButton(*this, "beautyBtn", "美颜", 5, [this, weakPanel, weakInner, in, below] {
      auto p = weakPanel.lock();
      auto i = weakInner.lock();
      if (!p || !i) return;
      view()->bringSubviewToFront(p.get());
      i->setFrame(below);
      p->setHidden(false);
      View::animate(0.3, [weakInner, in] {
        if (auto v = weakInner.lock()) v->setFrame(in);
      });
    });
  }

  // A card a tap shows over the screen; what it offers to undo depends on whose card it is.
  void addCard(const std::shared_ptr<Label>& state) {
    auto items = std::make_shared<std::vector<std::weak_ptr<Button>>>();
    auto show = [items](bool shown) {
      for (const auto& w : *items)
        if (auto b = w.lock()) b->setHidden(!shown);
    };
    auto item = [&](const char* title, double x, std::function<void()> action) {
      auto b = Button::make(Rect(x, 440, 70, 44));
      b->setTitle(title);
      b->setHidden(true);
      b->addAction(TouchUpInside, [action = std::move(action)](Control&) { action(); });
      view()->addSubview(b);
      items->push_back(b);
    };
    item("取消关注", 0, [state] { state->setText("已取消关注"); });
    item("举报", 75, [state, show] {
      state->setText("已举报");
      show(false);
    });
    item("×", 150, [show] { show(false); });
    addButton(*this, "cardBtn", "名片", 7, [this, items, show] {
      if (auto follow = items->front().lock()) follow->setTitle(++cards_ == 1 ? "取消关注" : "关注");
      show(true);
    });
  }

  // Two popups over the screen, each closed by a button its maker names "closeButton".
  void addTwoCloses() {
    auto popup = [this](const char* opener, const char* title, int row, const char* close, bool inert) {
      auto ground = std::make_shared<View>(Rect(20, 500, 280, 80));
      ground->setBackgroundColor(Color{0, 0, 0, 0.6});
      ground->setHidden(true);
      auto b = Button::make(Rect(200, 10, 70, 40));
      b->setIdentifier("closeButton");
      b->setTitle(close);
      std::weak_ptr<View> weak = ground;
      b->addAction(TouchUpInside, [weak, inert](Control&) {
        if (auto g = weak.lock(); g && !inert) g->setHidden(true);
      });
      ground->addSubview(b);
      view()->addSubview(ground);
      addButton(*this, opener, title, row, [this, weak] {
        if (auto g = weak.lock()) {
          view()->bringSubviewToFront(g.get());
          g->setHidden(false);
        }
      });
    };
    popup("panelBtn", "面板", 5, "完成", plants_.doneInert);
    popup("cardBtn", "卡片", 6, "×", false);
  }

  // A slider and the reset that sets it to where it starts, the reset first in the tree: its
  // first tap comes while the slider is there already.
  void addReset() {
    auto slider = std::make_shared<Slider>(Rect(20, 500, 280, 30));
    slider->setIdentifier("smoothSlider");
    slider->setValue(0.2);
    addButton(*this, "resetBtn", "重置", 5, [this, weak = std::weak_ptr<Slider>(slider)] {
      if (auto s = weak.lock(); s && !plants_.resetInert) s->setValue(0.2);
    });
    view()->addSubview(slider);
  }

  // The preview's tap, the button that turns it off, and the tip over all (last in the tree).
  void addPreview(const std::shared_ptr<ZVFixturePreview>& preview, const std::shared_ptr<Label>& state) {
    preview->addGestureRecognizer(std::make_shared<TapGesture>([this, state](GestureRecognizer&) {
      if (++focuses_ == 2 && plants_.previewBlocks) holdMainThread();
      state->setText("对焦 " + std::to_string(focuses_));
    }));
    std::weak_ptr<View> weakPreview = preview;
    addButton(*this, "previewOffBtn", "关预览", 9, [weakPreview, state] {
      if (auto p = weakPreview.lock()) p->setHidden(true);
      state->setText("预览已关");
    });
    auto tip = Button::make(Screen::main().bounds());
    tip->setIdentifier("tipBtn");
    tip->setBackgroundColor(Color{0, 0, 0, 0.5});
    tip->addAction(TouchUpInside, [](Control& c) { c.setHidden(true); });
    view()->addSubview(tip);
  }

  // A question over the screen (its ground holds its answers), each answer closing it.
  void ask() {
    auto ground = Button::make(Rect(0, 0, 2000, 2000));
    ground->setIdentifier("askView");
    ground->setBackgroundColor(Color{0, 0, 0, 0.4});
    std::weak_ptr<View> weak = ground;
    for (int i = 0; i < 2; ++i) {
      auto answer = Button::make(Rect(40, 300 + 60 * i, 240, 44));
      answer->setTitle(i == 0 ? "确定" : "取消");
      answer->addAction(TouchUpInside, [weak](Control&) {
        if (auto g = weak.lock()) g->removeFromSuperview();
      });
      ground->addSubview(answer);
    }
    view()->addSubview(ground);
  }

  Plants plants_;
  int refreshes_ = 0, confirms_ = 0, asked_ = 0, slides_[2] = {}, focuses_ = 0, cards_ = 0;
  std::weak_ptr<View> dim_;
  std::shared_ptr<ZVFixtureInputBar> bar_;
};

using Outcome = testsupport::ExplorerRun;

// One run of the explorer over a fresh fixture, started with the platform in `states`: the walk,
// or the replay of `replay`.
Outcome explore(const Plants& plants, const std::string& states, const std::string& dir, const std::string& replay = "") {
  ::setenv("ZVLIVE_EXPLORE_STATES", states.c_str(), 1);
  std::vector<explore::LiveCamera> cameras;
  if (plants.camera) cameras.push_back({{"cameraBtn"}, "ZVFixtureCamera", "startBtn"});
  // A table that grows is opened again by the memory pass, with no change between its openings.
  Outcome outcome = testsupport::runExplorer(std::make_shared<ZVFixtureHome>(plants), "ZVFixtureHome", dir, 12, replay,
                                             plants.listGrows || plants.titleGrows, std::move(cameras));
  kept.clear();
  ZVFixtureSettings::openings = 0;
  ZVFixtureSettings::inertTaps = 0;
  countText = "10";
  likes = 0;
  detailTipShown = false;
  onceUsed = false;
  ZVFixtureCategory::closes = 0;
  tips.clear();
  ::unsetenv("ZVLIVE_EXPLORE_STATES");
  return outcome;
}

// A planted behaviour and what the walk, or the replay of its first finding, must say.
struct Case {
  const char* name;  // the test's name
  Plants walk;
  std::optional<Plants> replay;  // the walk's first finding replayed over a fixture of these plants
  std::vector<std::string> said;
  int status;
  std::string walkStates = "", replayStates = "";  // the platform's states each run starts in
  std::vector<std::string> walkSaid = {};            // what the walk must say before its replay
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ExploreFixtureTest : public testing::TestWithParam<Case> {};

TEST_P(ExploreFixtureTest, PlantedBehaviourGivesItsFinding) {
  const Case& c = GetParam();
  const std::string dir = testing::TempDir() + "explore_fixture_" + std::to_string(::getpid()) + "_" + c.name;
  Outcome run = explore(c.walk, c.walkStates, dir);
  if (c.replay) {
    ASSERT_EQ(run.status, 1) << run.out;
    ASSERT_TRUE(std::filesystem::exists(dir + "/finding-1.path")) << run.out;
    for (const auto& s : c.walkSaid) EXPECT_NE(run.out.find(s), std::string::npos) << s << "\n" << run.out;
    run = explore(*c.replay, c.replayStates, dir + "/again", dir + "/finding-1.path");
  }
  EXPECT_EQ(run.status, c.status) << run.out;
  for (const auto& s : c.said) EXPECT_NE(run.out.find(s), std::string::npos) << s << "\n" << run.out;
  if (c.status == 0) {
    EXPECT_EQ(run.out.find("FINDING"), std::string::npos) << run.out;
  }
  ZVToast::dismissAllForTests();
  std::filesystem::remove_all(dir);
}

std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// The walk alone.
INSTANTIATE_TEST_SUITE_P(
    Walk, ExploreFixtureTest,
    testing::Values(
        Case{"NothingPlanted", {}, {}, {"findings (0 known)"}, 0},
        // The texts typed end with one that is no number: the button is tapped before the field.
        Case{"ButtonRefusingWhileItsFieldHoldsNoNumber", {.countField = true}, {}, {"ZVFixtureDetail via"}, 0},
        Case{"BackThatPopsToTheRoot",
             {.backToRoot = true},
             {},
             {"FINDING 1: back: Button[backBtn] \"返回\"#1 of ZVFixtureDetail leads to ZVFixtureHome, not to the screen "
              "below (ZVFixtureList) [screen ZVFixtureHome]"},
             1},
        Case{"MemoryKeptPerOpening", {.keepMemory = true}, {}, {"FINDING 1: memory: each opening of ZVFixtureForm keeps memory"}, 1},
        Case{"FirstTapThatChangesNothing",
             {.firstTapInert = true},
             {},
             {"FINDING 1: inert: Button[confirmBtn] \"确定\"#1 of ZVFixtureHome changed nothing on its first tap"},
             1},
        // Controls a tap shows and another hides get their taps: an inert one among them is found.
        Case{"ControlsAMenuShowsAndItsFoldHides",
             {.menu = true},
             {},
             {"controls seen and never tapped: none", "findings (0 known)"},
             0},
        // A card's cancel that names what it undoes is one of its actions, taken before the card's
        // close and before an action that closes it: at the card's next showing it is gone.
        Case{"ACardsCancelOfWhatItShowsOnce",
             {.card = true},
             {},
             {"ZVFixtureHome] Button \"取消关注\"#1", "controls seen and never tapped: none", "findings (0 known)"},
             0},
        Case{"InertControlOfAMenuThatAFoldHides",
             {.menu = true, .albumInert = true},
             {},
             {"FINDING 1: inert: Button[albumBtn] \"相册\"#1 of ZVFixtureHome changed nothing on its first tap"},
             1},
        // A page of keys a tap on a bar shows, hidden with the bar by a key of its own: both taps
        // show it again, and each key gets its tap.
        Case{"KeysOfAPageThatOneOfThemHidesWithItsBar",
             {.keypad = true},
             {},
             {"controls seen and never tapped: none", "findings (0 known)"},
             0},
        Case{"InertKeyOfAPageHiddenWithItsBar",
             {.keypad = true, .keyInert = true},
             {},
             {"FINDING 1: inert: Button[cryBtn] \"哭\"#1 of ZVFixtureHome changed nothing on its first tap"},
             1},
        // A question asked once a run: the answers its first answer left are named apart, as
        // out of reach, not as controls the walk missed.
        Case{"QuestionAskedOnceOnly",
             {.askOnce = true},
             {},
             {"controls seen and never tapped: none",
              "controls seen and out of reach for the run (its part showed once only, closed by another of its "
              "controls): [ZVFixtureHome] Button[askView]#1/Button \"取消\"#1;",
              "findings (0 known)"},
             0},
        // What the window draws without views of its own is noticed; a control drawn as nothing
        // is said to show nothing.
        Case{"FirstTapsAPersonNotices",
             {.quietFirstTaps = true},
             {},
             {"Button[emptyBtn]#1 of ZVFixtureHome changes nothing on its first tap: it shows nothing", "findings (0 known)"},
             0},
        // A control inside a row is judged by its first tap as any other.
        Case{"FirstTapOfARowsSwitchThatChangesNothing",
             {.rowSwitchInert = true},
             {},
             {"FINDING 1: inert: TableViewCell#2/Switch#1 of ZVFixtureSettings changed nothing on its first tap"},
             1},
        // A sheet's dim goes with it; left on the window, it is found though the screen stays.
        Case{"SheetThatTakesItsDim", {.sheet = true}, {}, {"findings (0 known)"}, 0},
        Case{"DimLeftBySheetWhoseScreenStays",
             {.sheet = true, .dimStays = true},
             {},
             {"FINDING 1: left behind: ZVFixtureDimView at 0,0 2000x2000 of ZVFixtureSheetGround stays on the window 6 s "
              "after ZVFixtureSheetGround closed"},
             1},
        // An input bar the keyboard left just below the window (its field's long line showed a tip
        // that went) is no view left behind: nothing of it shows.
        Case{"InputBarKeptBelowTheWindow",
             {.inputBar = true},
             {},
             {"ZVFixtureHome] TextField[barField]#1", "findings (0 known)"},
             0},
        Case{"TipLeftOnTheWindow",
             {.tipStays = true},
             {},
             {"FINDING 1: left behind: ZVFixtureTipView at 60,300 200x40 of ZVFixtureForm stays on the window 6 s after "
              "ZVFixtureForm closed"},
             1},
        // A toast's box takes touches but is no control: the walk leaves it alone, and one that
        // outlives its screen is found as left behind.
        Case{"ToastLeftOnTheWindow",
             {.toastStays = true},
             {},
             {"FINDING 1: left behind: Button \"正在提交\" at ", " of ZVFixtureForm stays on the window 6 s after "
              "ZVFixtureForm closed"},
             1},
        // Two popups' closes of one identifier are two controls: each is tapped, each named.
        Case{"ClosesOfTwoPopupsSharingAnIdentifier",
             {.twoCloses = true},
             {},
             {"Button[closeButton] \"完成\"#1", "Button[closeButton] \"×\"#1", "controls seen and never tapped: none",
              "findings (0 known)"},
             0},
        Case{"InertCloseOfOneOfTwoPopupsSharingAnIdentifier",
             {.twoCloses = true, .doneInert = true},
             {},
             {"FINDING 1: inert: Button[closeButton] \"完成\"#1 of ZVFixtureHome changed nothing on its first tap"},
             1},
        // Its first tap opened the detail; the next, from the list opened again as it was, does
        // nothing.
        Case{"ControlThatWorksOnce",
             {.worksOnce = true},
             {},
             {"FINDING 1: inert: Button[detailBtn] \"详情\"#1 of ZVFixtureList opened ZVFixtureDetail on its first tap, "
              "and changed nothing on a later one"},
             1},
        // A reset tapped while the slider is where it sets it changes nothing rightly: judged again
        // once the slider moved.
        Case{"ResetAtItsDefaults",
             {.reset = true},
             {},
             {"Button[resetBtn] \"重置\"#1 of ZVFixtureHome changed nothing on its first tap, where what it sets was so "
              "already",
              "findings (0 known)"},
             0},
        Case{"ResetThatDoesNothing",
             {.reset = true, .resetInert = true},
             {},
             {"FINDING 1: inert: Button[resetBtn] \"重置\"#1 of ZVFixtureHome changed nothing on its first tap",
              "nor on a later one after the screen's state changed"},
             1}),
    caseName);

// A step the walk means to take and cannot: reported with the screen's state; its path ends with
// the tap it meant, so the replay stops there with the same finding (the walk's wait for the
// control is long, so it runs on its own).
INSTANTIATE_TEST_SUITE_P(
    Step, ExploreFixtureTest,
    testing::Values(Case{.name = "StartButtonMissing",
                         .walk = {.camera = true},
                         .replay = Plants{.camera = true},
                         .said = {"replayed 1 of 2 steps, the last not there to take",
                                  "step not taken: the path's last tap startBtn was not there to take",
                                  "the path's finding (step not taken [screen ZVFixtureCamera]) came again"},
                         .status = 1,
                         .walkSaid = {"FINDING 1: step not taken: the start button startBtn of ZVFixtureCamera was not "
                                      "there to tap; the screen: ZVFixtureCamera, in reach: Button[backBtn] \"返回\"#1"}}),
    caseName);

// The walk's first finding replayed.
INSTANTIATE_TEST_SUITE_P(
    Replay, ExploreFixtureTest,
    testing::Values(
        Case{"FromAFreshHomeReachesItsLastStep",
             {.backToRoot = true},
             Plants{.backToRoot = true},
             {"through the guide", "explore: replayed all 3 steps", "the path's finding (back [screen ZVFixtureHome]) came again"},
             1},
        // The table that adds its rows again at each opening: found once the memory pass opened it
        // with no change between, and again over as many openings from a fresh home.
        Case{"OfContentGrowingAtEachOpening",
             {.listGrows = true},
             Plants{.listGrows = true},
             {"explore: replayed all 1 steps, 3 times", "the path's finding (content [screen ZVFixtureSettings]) came again"},
             1,
             "",
             "",
             {"FINDING 1: content: each opening of ZVFixtureSettings shows more than the one before, with no change the "
              "walk made between: list 1 "}},
        // A text that repeats itself at each opening grows in characters, not in number.
        Case{"OfATextGrowingAtEachOpening",
             {.titleGrows = true},
             Plants{.titleGrows = true},
             {"explore: replayed all 1 steps, 3 times", "the path's finding (content [screen ZVFixtureSettings]) came again"},
             1,
             "",
             "",
             {"FINDING 1: content: each opening of ZVFixtureSettings shows more than the one before, with no change the "
              "walk made between: ", " characters over its last 3 openings"}},
        // The dim's path holds the steps since the home it showed on, so its replay shows it again.
        Case{"OfADimLeftBehind",
             {.sheet = true, .dimStays = true},
             Plants{.sheet = true, .dimStays = true},
             {"the path's finding (left behind [screen ZVFixtureHome]) came again"},
             1},
        Case{"OfMemoryKeptPerOpeningOpensItAsOftenAsTheWalkJudged",
             {.keepMemory = true},
             Plants{.keepMemory = true},
             {"explore: replayed all 1 steps, 7 times", "the path's finding (memory [screen ZVFixtureForm]) came again"},
             1},
        Case{"ThatStopsExitsNonZero",
             {.backToRoot = true},
             Plants{.backToRoot = true, .noDetail = true},
             {"REPLAY STOPPED at step 2 of 3: ZVFixtureList: "},
             1},
        Case{"StartedInTheStatesOfItsWalk",
             {.backToRoot = true},
             Plants{.backToRoot = true},
             {"explore: replayed all 3 steps", "came again"},
             1,
             "room_on_air verify_phone_once",
             "verify_phone_once room_on_air login_violation"},
        Case{"WithoutAStateOfItsWalkStops",
             {.backToRoot = true},
             Plants{.backToRoot = true},
             {"REPLAY STOPPED before step 1: the path needs the platform's state verify_phone_once"},
             1,
             "room_on_air verify_phone_once",
             "room_on_air"},
        Case{"OfAControlThatWorksOnce",
             {.worksOnce = true},
             Plants{.worksOnce = true},
             {"the path's finding (inert [screen ZVFixtureList]) came again"},
             1},
        Case{"OfAResetThatDoesNothing",
             {.reset = true, .resetInert = true},
             Plants{.reset = true, .resetInert = true},
             {"the path's finding (inert [screen ZVFixtureHome]) came again"},
             1},
        Case{"OfAnInertCloseOfOneOfTwoPopupsSharingAnIdentifier",
             {.twoCloses = true, .doneInert = true},
             Plants{.twoCloses = true, .doneInert = true},
             {"the path's finding (inert [screen ZVFixtureHome]) came again"},
             1}),
    caseName);

// A replay's row taken by what it showed (an entry of its own: its walk is a whole one).
INSTANTIATE_TEST_SUITE_P(
    ReplayRow, ExploreFixtureTest,
    testing::Values(
        // The row the walk tapped stands at another place on the replay's run: the replay takes
        // it by what it showed.
        Case{"TakesARowByWhatItShowed",
             {.rowBlocks = true},
             Plants{.rowBlocks = true, .rowsTurn = true},
             {"explore: replayed all 4 steps", "the path's finding (unresponsive [screen ZVFixtureSettings]) came again"},
             1}),
    caseName);

// A main thread blocked for 3 s: the walk's finding, and its replay, each with the main thread's
// stack read into functions (and lines where the build keeps them), where the block stands: the
// frame of the screen's handler that blocks, which both builds show (the printed stack ends
// before this test's body when the frames between are many, as in the Release build; the frames
// of the sleep itself and of the helper that sleeps are not always read in the Release build).
const char* const kStackRead = "::viewDidLoad()::{lambda()#";
INSTANTIATE_TEST_SUITE_P(
    Block, ExploreFixtureTest,
    testing::Values(
        Case{"OnTheSecondTap",
             {.blockSecondTap = true},
             {},
             {"FINDING 1: unresponsive: the main thread did not answer for 3.", kStackRead},
             1},
        // Its close is named apart from the screen's back that stands at its place: both get
        // their second taps.
        Case{"OnTheSecondTapOfAPopupsCloseWhereTheBackStands",
             {.closeOverBack = true},
             {},
             {"FINDING 1: unresponsive: the main thread did not answer for 3.",
              "ZVFixtureCategory: Button \"×\"#1\n", kStackRead},
             1},
        // A slider of a panel that slides in over the clear area that closes it, first in the
        // tree, and whose switch turns the sliders off: each control of the panel gets both its
        // taps before that area's close.
        Case{"OnTheSecondSlideOfAPanelsSlider",
             {.panel = true, .sliderBlocks = true},
             {},
             {"FINDING 1: unresponsive: the main thread did not answer for 3.", "Slider[whiteSlider]#1",
              "controls seen and never tapped: none"},
             1},
        // A preview under the controls a tip's close showed, which answers a gesture and closes
        // nothing: it gets both its taps in its place among them, before the control that turns
        // it off.
        Case{"OnTheSecondTapOfAPreviewUnderTheControls",
             {.preview = true, .previewBlocks = true},
             {},
             {"FINDING 1: unresponsive: the main thread did not answer for 3.", "ZVFixturePreview#1"},
             1},
        // The first like was on an earlier opening of the detail, which the path does not hold.
        Case{"ReplayOfTheSecondTapTapsItTwice",
             {.blockSecondLike = true},
             Plants{.blockSecondLike = true},
             {"replayed all 3 steps, 2 times", "the path's finding (unresponsive [screen ZVFixtureList]) came again",
              kStackRead},
             1},
        // The list's tip shows at its first opening of a run only: the walk closed it before the
        // path's openings, the replay finds the detail's button under it and closes it first.
        Case{"ReplayClosesWhatItsWalkClosedEarlierOverAStep",
             {.blockSecondLike = true, .tipOverDetail = true},
             Plants{.blockSecondLike = true, .tipOverDetail = true},
             {"Button[detailBtn] \"详情\"#1 is covered; what lies over it is closed first", "replayed all 3 steps, 2 times",
              "the path's finding (unresponsive [screen ZVFixtureList]) came again"},
             1}),
    caseName);

// Standard output held by its reader (a full pipe nobody reads, as a stopped terminal holds it):
// the walk still ends, its lines dropped rather than waited for. A helper empties the pipe after
// a long bound, so that a walk that waits on it ends too, and fails. Its own entry: the first
// line to standard output in the process goes to the pipe.
TEST(HeldOutputTest, TheWalkEndsWhileStandardOutputTakesNothing) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int flags = ::fcntl(fds[1], F_GETFL);
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, flags | O_NONBLOCK), 0);
  const std::string block(4096, 'x');
  while (::write(fds[1], block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, flags), 0);  // blocking again, as a terminal's or a pipe's is
  std::fflush(stdout);
  const int kept = ::dup(1);
  ASSERT_GE(::dup2(fds[1], 1), 0);
  std::atomic<bool> ended{false}, drained{false};
  std::thread helper([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ended && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended) return;
    drained = true;
    char sink[65536];
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    while (!ended) {
      if (::read(fds[0], sink, sizeof sink) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  int status = -1;
  {
    testsupport::UiHarness ui;
    auto nav = NavigationController::make(std::make_shared<ZVFixtureHome>(Plants{}));
    nav->setNavigationBarHidden(true, false);
    ui.show(nav);
    ExplorerOptions options;
    options.snapshotDir = testing::TempDir() + "explore_held_" + std::to_string(::getpid());
    options.randomMinutes = 0;
    options.tapsPerScreen = 12;
    explore::stopRequested = false;
    status = explore::Explorer(options, {"ZVFixtureHome", false, false, {}}).run();
    std::filesystem::remove_all(options.snapshotDir);
  }
  ended = true;
  helper.join();
  ::dup2(kept, 1);
  ::close(kept);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_FALSE(drained) << "the walk waited for standard output until its reader came back";
  EXPECT_EQ(status, 0);
}

}  // namespace
