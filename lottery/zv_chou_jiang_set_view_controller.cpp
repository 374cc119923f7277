/*
 * Edits the lottery settings record and submits it. cjDic lazily loads the stored or default
 * record, and the table rebuilds every row from it. Text that is typed but not confirmed lives in
 * typed_, keyed by field tag (plus the message way for the contact field), and reloadForm carries
 * it across rebuilds through keepTyped. Fields write to the record on the return key, while
 * switches and the two bottom sheets (date and message way, chosen by pickViewIndex) write to it
 * at once and reload. rightBtnPressed validates and normalises the record, sends it, and on
 * success stores it with the returned timestamp and opens the run screen.
 */
#include "lottery/zv_chou_jiang_set_view_controller.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/api/api_service.h"
#include "foundation/api/click_log.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/strings/zv_string_helpers.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "lottery/lottery_record.h"
#include "lottery/zv_chou_jiang_view_controller.h"
#include "platform/base/log.h"
#include "platform/store/notification_center.h"
#include "platform/ui/image_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"

using namespace platform::ui;
using platform::Json;
using namespace ZVLotterySetupKey;

namespace {

// Page name for the click log; every click event is logged under it together with the screen's
// entry time.
constexpr const char* kPage = "ioslive_luckset";
constexpr const char* kCellId = "zvChouJiangSetCell";
// Twelve digits cap a 晶豆 amount at 999999999999, well inside int64_t.
constexpr size_t kJDMaxDigits = 12;
// These tags are also the keys of textFieldArray and typed_; 300 is the contact row's section*100
// + row code.
constexpr int64_t kJDFieldTag = 101, kJBFieldTag = 102, kContactFieldTag = 300;
constexpr const char* kFooterText =
    "对于有实体奖品的，建议开启发送带有兑奖口令和联系方式的私信给中奖用户，作为兑换礼品的唯一凭证。兑奖口令在抽奖时产生，"
    "每个中奖用户对应一个兑奖口令，您可以在抽奖记录中看到用户以及对应的兑奖口令。";
// Indexed by the message way 0–2: the names serve the picker and the way button, and the image
// names serve the button's icon.
const char* const kWayNames[] = {"QQ", "微博", "微信"};
const char* const kWayIcons[] = {"QQ联系方式", "微博联系方式", "微信联系方式"};

Color hex(const char* c) { return zv::colorWithHexString(c); }

std::shared_ptr<Label> makeLabel(Rect frame, const std::string& text, double size, const char* color) {
  auto l = std::make_shared<Label>(frame);
  l->setText(text);
  l->setFont(Font::system(size));
  l->setTextColor(hex(color));
  return l;
}

// The whole value: a narrowing here once turned 3000000000 into a negative amount on the wire.
std::string formatJD(int64_t n) { return std::to_string(n); }

// Formats with one decimal place: 1.5 becomes "1.5" and 2 becomes "2.0".
std::string formatJB(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
  return buf;
}

int64_t msgType(const Json& record) { return platform::intValue(platform::member(record, kMsgType)); }

}  // namespace

// Loaded once, on first use; after that, every edit goes to this in-memory record, which is stored
// only after an accepted submission.
Json& zvChouJiangSetViewController::cjDic() {
  if (!cjDic_) cjDic_ = zvlottery::storedOrDefaultRecord();
  return *cjDic_;
}

double zvChouJiangSetViewController::screenWidth() const { return Screen::main().bounds().width(); }

void zvChouJiangSetViewController::loadView() {
  ViewController::loadView();
  tableView = std::make_shared<TableView>(view()->bounds(), TableStyle::Plain);
  tableView->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  tableView->setBackgroundColor(hex("eeeeee"));
  view()->addSubview(tableView);
}

void zvChouJiangSetViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  auto self = selfAs<zvChouJiangSetViewController>();
  std::weak_ptr<zvChouJiangSetViewController> weak = self;
  auto& center = platform::NotificationCenter::defaultCenter();
  // The table moves up while the keyboard shows and back down when it hides.
  center.addObserver(std::static_pointer_cast<ViewController>(self), kKeyboardWillShowNotification,
                     [weak](const platform::Notification&) {
                       if (auto s = weak.lock()) s->keyboardWillBeShow();
                     });
  center.addObserver(std::static_pointer_cast<ViewController>(self), kKeyboardWillHideNotification,
                     [weak](const platform::Notification&) {
                       if (auto s = weak.lock()) s->keyboardWillBeHidden();
                     });
  setTitle("条件设置");
  tableView->registerCell(kCellId, [] { return std::make_shared<TableViewCell>(CellStyle::Default, kCellId); });
  tableView->setDataSource(std::static_pointer_cast<TableDataSource>(self));
  tableView->setTableDelegate(std::static_pointer_cast<TableDelegate>(self));
  tableView->allowsSelection = false;
  auto empty = std::make_shared<View>(Rect());
  empty->setBackgroundColor(Color::clear());
  tableView->setTableFooterView(empty);
  rightButton->setTitle(std::string("完成"));
  rightButton->setContentHorizontalAlignment(HorizontalAlignment::Right);
  // -1 means no time button has been picked yet.
  timeBtnIndex = -1;

  // The footer note is styled once and measured at the label's width (screen minus 24), so the
  // footer height is known before the table asks for it.
  footerStr = zvlottery::accented(kFooterText, Font::system(12), hex("#999999"), {"兑奖口令", "联系方式"}, hex("#DA5851"));
  TextLayout layout(footerStr, screenWidth() - 24);
  footerStrHeight = static_cast<float>(std::ceil(layout.size().height));
  tableView->reloadData();
}

void zvChouJiangSetViewController::viewWillAppear(bool animated) {
  ZVBaseViewController::viewWillAppear(animated);
  enterTime = zv::currentTimestamp();
  rightButton->setEnabled(true);
}

void zvChouJiangSetViewController::click(const char* event) {
  ZVClickLog::addClickObject(kPage, event, enterTime);
}

void zvChouJiangSetViewController::toast(const std::string& text) { zv::showTextHUD(*view(), text); }

// ---- table ----

int zvChouJiangSetViewController::numberOfSections(TableView&) { return zvlottery::flag(cjDic(), kNeedMsg) ? 4 : 3; }

int zvChouJiangSetViewController::numberOfRows(TableView&, int section) {
  // Sections: time (heading, start, end), conditions (heading, 晶豆, 金贝), the repeat and message
  // switches, and the contact row, which numberOfSections includes only while kNeedMsg is on.
  static const int rows[] = {3, 3, 2, 1};
  return section >= 0 && section < 4 ? rows[section] : 0;
}

std::optional<double> zvChouJiangSetViewController::heightForRow(TableView&, IndexPath) { return kRowHeight; }

std::optional<double> zvChouJiangSetViewController::heightForHeader(TableView&, int section) {
  return section == 3 ? 37.0 : 10.0;
}

std::optional<double> zvChouJiangSetViewController::heightForFooter(TableView&, int section) {
  // Section 3's footer is the note's height plus 12 points above and below it.
  return section == 3 ? footerStrHeight + 24.0 : 0.0;
}

ViewPtr zvChouJiangSetViewController::viewForHeader(TableView&, int section) {
  if (section != 3) return nullptr;
  double w = screenWidth();
  auto v = std::make_shared<View>(Rect(0, 0, w, 37));
  v->setBackgroundColor(hex("#eeeeee"));
  v->addSubview(makeLabel(Rect(12, 0, w - 24, 37), "兑奖联系方式", 14, "#333333"));
  return v;
}

ViewPtr zvChouJiangSetViewController::viewForFooter(TableView&, int section) {
  if (section != 3) return nullptr;
  double w = screenWidth();
  auto v = std::make_shared<View>(Rect(0, 0, w, footerStrHeight + 24));
  v->setBackgroundColor(hex("#eeeeee"));
  auto l = std::make_shared<Label>(Rect(12, 12, w - 24, footerStrHeight));
  l->setNumberOfLines(0);
  l->setAttributedText(footerStr);
  v->addSubview(l);
  return v;
}

TableViewCellPtr zvChouJiangSetViewController::cellForRow(TableView& table, IndexPath ip) {
  auto cell = table.dequeueReusableCell(kCellId);
  // The reused cell is emptied before buildRow adds that row's views again.
  for (auto sub : std::vector<ViewPtr>(cell->contentView()->subviews())) sub->removeFromSuperview();
  buildRow(*cell, ip);
  return cell;
}

std::shared_ptr<TextField> zvChouJiangSetViewController::makeField(int64_t tag, Rect frame) {
  auto f = std::make_shared<TextField>(frame);
  f->setTag(tag);
  f->returnKeyType = ReturnKey::Done;
  f->setDelegate(std::static_pointer_cast<TextFieldDelegate>(selfAs<zvChouJiangSetViewController>()));
  f->setText(fieldText(tag));
  // The field is registered under its tag, replacing any earlier field with that tag; it starts
  // from typed text or the record.
  textFieldArray[tag] = f;
  return f;
}

void zvChouJiangSetViewController::buildRow(TableViewCell& cell, IndexPath ip) {
  View& content = *cell.contentView();
  const Json& record = cjDic();
  double w = screenWidth();
  auto self = selfAs<zvChouJiangSetViewController>();
  auto title = makeLabel(Rect(12, 0, w, kRowHeight), "", 14, "#333333");
  content.addSubview(title);
  // Each switch tag equals its row code, which switchValueChange maps back to a record key.
  auto addSwitch = [&](int64_t tag, bool on) {
    auto s = std::make_shared<Switch>(Rect(0, 0, 51, 31));
    s->setCenter({w - 40, 22});
    s->onTintColor = hex("#DA5851");
    s->setOn(on);
    s->setTag(tag);
    s->addTarget<zvChouJiangSetViewController>(self, ValueChanged, [](zvChouJiangSetViewController& vc, Control& c) {
      vc.switchValueChange(static_cast<Switch&>(c));
    });
    content.addSubview(s);
  };
  // Splits the value, formatted as date/time, at the slash into a 60-wide time button (tag
  // timeTag) and a 100-wide date button (timeTag + 1). Start uses tags 0 and 1 and end uses 2 and
  // 3, so an even tag means time and a tag up to 1 means start.
  auto addTimeButtons = [&](const char* key, int64_t timeTag) {
    std::string both = zv::getTime(platform::member(record, key), "yyyy-MM-dd/HH:mm");
    size_t slash = both.find('/');
    // Without a slash, the whole text becomes the date and the time is empty.
    std::string date = both.substr(0, slash), time = slash == std::string::npos ? "" : both.substr(slash + 1);
    for (auto [tag, frame, text] : {std::tuple{timeTag, Rect(w - 72, 0, 60, 44), time},
                                    std::tuple{timeTag + 1, Rect(w - 172, 0, 100, 44), date}}) {
      auto b = Button::make(frame);
      b->setTag(tag);
      b->setTitle(text);
      b->setTitleColor(hex("#333333"));
      b->setTitleFont(Font::system(14));
      b->setContentHorizontalAlignment(HorizontalAlignment::Right);
      b->addTarget<zvChouJiangSetViewController>(self, TouchUpInside, [](zvChouJiangSetViewController& vc, Control& c) {
        vc.timeBtnClick(static_cast<Button&>(c));
      });
      content.addSubview(b);
    }
  };
  auto currencyField = [&](int64_t tag, double width) {
    auto f = makeField(tag, Rect(120, 9, width, 26));
    f->setBorderWidth(1);
    f->setBorderColor(hex("#cccccc"));
    f->setCornerRadius(5);
    f->setTextAlignment(TextAlignment::Center);
    f->setTextColor(hex("#333333"));
    f->setFont(Font::system(12));
    content.addSubview(f);
  };
  // Rows are keyed by section*100 + row, so section 1 row 2 is 102.
  switch (ip.section * 100 + ip.row) {
    case 0: title->setText("时间筛选"); break;
    case 1:
      title->setText("起始");
      title->setTextColor(hex("#999999"));
      addTimeButtons(kStartTime, 0);
      break;
    case 2:
      title->setText("结束");
      title->setTextColor(hex("#999999"));
      addTimeButtons(kEndTime, 2);
      break;
    case 100:
      // The first four characters, 参与条件, keep the 14-point title style; the explanation after them
      // is smaller and grey.
      title->setAttributedText(zvlottery::splitStyled("参与条件  条件需至少开启一个,满足一即可参与", 4, Font::system(14),
                                                      hex("#333333"), Font::system(10), hex("#999999")));
      break;
    case 101:
      title->setText("赠送晶豆超过");
      currencyField(kJDFieldTag, 80);
      addSwitch(101, zvlottery::flag(record, kNeedJD));
      break;
    case 102:
      title->setText("赠送金贝超过");
      currencyField(kJBFieldTag, 65);
      addSwitch(102, zvlottery::flag(record, kNeedJB));
      break;
    case 200:
      title->setAttributedText(zvlottery::splitStyled("重复抽奖  已中奖用户可被重复抽中", 4, Font::system(14),
                                                      hex("#333333"), Font::system(10), hex("#999999")));
      addSwitch(200, zvlottery::flag(record, kCanRepeat));
      break;
    case 201:
      title->setText("是否给中奖用户发送私信");
      addSwitch(201, zvlottery::flag(record, kNeedMsg));
      break;
    case 300: {
      // The way is clamped to 0–2, so the name and icon tables are never read out of range.
      int64_t type = std::clamp<int64_t>(msgType(record), 0, 2);
      auto way = Button::make(Rect(20, 0, 80, 44));
      way->setTitle(std::string(kWayNames[type]));
      way->setTitleFont(Font::system(14));
      way->setTitleColor(hex("#333333"));
      auto icon = std::make_shared<ImageView>(Image::named(kWayIcons[type]));
      icon->setFrame(Rect(0, 9, 26, 26));
      way->addSubview(icon);
      auto arrow = std::make_shared<ImageView>(Image::named("下拉"));
      arrow->setFrame(Rect(62, 13, 18, 18));
      way->addSubview(arrow);
      way->addTarget<zvChouJiangSetViewController>(
          self, TouchUpInside, [](zvChouJiangSetViewController& vc, Control&) { vc.duijiangWayClick(); });
      content.addSubview(way);
      auto f = makeField(kContactFieldTag, Rect(w - 240, 0, 220, 44));
      f->setPlaceholder("请输入联系方式");
      f->setTextColor(Color::black());
      f->setTextAlignment(TextAlignment::Right);
      f->setFont(Font::system(14));
      content.addSubview(f);
      break;
    }
    default: break;
  }
}

// ---- typed text ----

std::string zvChouJiangSetViewController::typedKey(int64_t tag) {
  // Contact text is kept per way, as in "300/1" for 微博, so text typed for one way never shows
  // under another.
  if (tag == kContactFieldTag) return std::to_string(tag) + "/" + std::to_string(msgType(cjDic()));
  return std::to_string(tag);
}

std::string zvChouJiangSetViewController::fieldText(int64_t tag) {
  // Typed, unconfirmed text takes precedence over the record.
  if (auto it = typed_.find(typedKey(tag)); it != typed_.end()) return it->second;
  const Json& record = cjDic();
  if (tag == kJDFieldTag) return zvlottery::text(record, kJDNum);
  if (tag == kJBFieldTag) return zvlottery::text(record, kJBNum);
  const Json& list = platform::member(record, kMsgArray);
  int64_t type = msgType(record);
  // The contact comes from the message array at the way's index; it is empty when the array is
  // missing or the way is outside it.
  if (list.is_array() && type >= 0 && type < static_cast<int64_t>(list.size())) {
    return platform::stringValue(list[static_cast<size_t>(type)]);
  }
  return "";
}

std::string zvChouJiangSetViewController::currentText(int64_t tag) {
  if (auto it = textFieldArray.find(tag); it != textFieldArray.end()) return it->second->text();
  return fieldText(tag);
}

void zvChouJiangSetViewController::setMsgEntry(const std::string& text) {
  Json& record = cjDic();
  Json list = platform::member(record, kMsgArray);
  // A missing list becomes three empty strings and a short one is padded to three, so the clamped
  // way always has a slot.
  if (!list.is_array()) list = Json::array({"", "", ""});
  while (list.size() < 3) list.push_back("");
  int64_t type = std::clamp<int64_t>(msgType(record), 0, 2);
  list[static_cast<size_t>(type)] = text;
  // The way is written back clamped, so a stored way of 5 becomes "2".
  record[kMsgType] = std::to_string(type);
  record[kMsgArray] = list;
}

void zvChouJiangSetViewController::keepTyped() {
  // Text typed but not confirmed survives the rebuild of its row; the record changes only on
  // the return key.
  for (auto& [tag, field] : textFieldArray) {
    std::string key = typedKey(tag);
    typed_.erase(key);
    // Only text that differs from what fieldText would show is kept; the old entry is erased
    // first, so text that matches again does not linger.
    if (field->text() != fieldText(tag)) typed_[key] = field->text();
  }
  // The fields are dropped because the reload builds new ones.
  textFieldArray.clear();
}

void zvChouJiangSetViewController::reloadForm() {
  keepTyped();
  tableView->reloadData();
}

// ---- fields ----

bool zvChouJiangSetViewController::validateNumber(const std::string& text, const std::string& allowed) {
  // Every character must be in allowed; an empty replacement, as in a deletion, passes.
  for (char c : text) {
    if (allowed.find(c) == std::string::npos) return false;
  }
  return true;
}

bool zvChouJiangSetViewController::textFieldShouldChange(TextField& field, TextRange range, const std::string& text) {
  // Checks both the inserted characters and the length the field would have after the replacement,
  // so pasted text is held to the same limits.
  if (field.tag() == kJDFieldTag) {
    // Bounded, so the amount always fits the whole number it is sent as.
    return validateNumber(text, "0123456789") &&
           characterCount(replaceCharacters(field.text(), range, text)) <= kJDMaxDigits;
  }
  // 金贝 accepts digits and dots as typed; its value is read with strtof on return and at
  // submission.
  if (field.tag() == kJBFieldTag) return validateNumber(text, "0123456789.");
  return true;
}

// Return confirms a field. An invalid amount shows a toast and returns false, so editing goes on.
// A valid one is reformatted, written to the record, and its typed entry is dropped.
bool zvChouJiangSetViewController::textFieldShouldReturn(TextField& field) {
  const std::string& t = field.text();
  if (field.tag() == kJDFieldTag) {
    if (t.empty()) return toast("请输入晶豆数"), false;
    // "00250" is read as 250 and shown again as "250".
    int64_t n = platform::intValue(std::string_view(t));
    if (n < 100) return toast("晶豆数最少100"), false;
    field.setText(formatJD(n));
    cjDic()[kJDNum] = field.text();
  } else if (field.tag() == kJBFieldTag) {
    if (t.empty()) return toast("请输入金贝数"), false;
    // strtof reads the leading number, so "2." is stored as "2.0" and "0.05" fails the 0.1
    // minimum.
    float v = std::strtof(t.c_str(), nullptr);
    if (v < 0.1f) return toast("金贝数最少0.1"), false;
    field.setText(formatJB(v));
    cjDic()[kJBNum] = field.text();
  } else if (field.tag() == kContactFieldTag) {
    setMsgEntry(t);
  }
  typed_.erase(typedKey(field.tag()));
  field.resignFirstResponder();
  return true;
}

void zvChouJiangSetViewController::textFieldDidEndEditing(TextField& field) {
  // Runs for every field this controller delegates: text longer than kContactLimit characters is
  // cut to that length when editing ends.
  if (characterCount(field.text()) > kContactLimit) field.setText(substringCharacters(field.text(), {0, kContactLimit}));
}

void zvChouJiangSetViewController::keyboardWillBeShow() {
  Rect f = tableView->frame();
  // While the keyboard shows, the table's top moves to kKeyboardTableY and keeps its size.
  f.origin.y = kKeyboardTableY;
  tableView->setFrame(f);
}

void zvChouJiangSetViewController::keyboardWillBeHidden() {
  Rect f = tableView->frame();
  f.origin.y = 0;
  tableView->setFrame(f);
}

// ---- switches ----

void zvChouJiangSetViewController::switchValueChange(Switch& sender) {
  const char* key = nullptr;
  switch (sender.tag()) {
    case 101: click("l_luckset_jingdou"), key = kNeedJD; break;
    case 102: click("l_luckset_jinbei"), key = kNeedJB; break;
    case 200: click("l_luckset_repeatwin"), key = kCanRepeat; break;
    case 201: click("l_luckset_message"), key = kNeedMsg; break;
    default: return;
  }
  // Typed text is saved before the record changes, because the message switch changes the number
  // of sections.
  keepTyped();
  cjDic()[key] = sender.isOn();
  reloadForm();
  // Scrolls to the first row of the last section, such as the contact row once messages are turned
  // on.
  int last = numberOfSections(*tableView) - 1;
  tableView->scrollToRow({last, 0}, ScrollPosition::Top, true);
}

// ---- sheets ----

ZVPickerSheet* zvChouJiangSetViewController::activeSheet() {
  // pickViewIndex 1 is the date sheet and 2 the way sheet; any other value has no sheet, so show
  // and hide do nothing.
  if (pickViewIndex == 1) return dateSelectView.get();
  if (pickViewIndex == 2) return msgWayView.get();
  return nullptr;
}

void zvChouJiangSetViewController::timeBtnClick(Button& sender) {
  // The tag (0–3) records which of the four time buttons opened the sheet.
  timeBtnIndex = static_cast<int32_t>(sender.tag());
  pickViewIndex = 1;
  auto self = selfAs<zvChouJiangSetViewController>();
  // The sheet is built once, kept hidden and reused; its background, cancel and confirm all route
  // back to this controller.
  if (!dateSelectView) {
    dateSelectView = loadFromNib<cjDateSelectView>(Rect(Point{0, 0}, view()->bounds().size));
    dateSelectView->setBackgroundColor(Color(0, 0, 0, 0.5));
    dateSelectView->addTarget<zvChouJiangSetViewController>(
        self, TouchUpInside, [](zvChouJiangSetViewController& vc, Control&) { vc.pickerBgvClick(); });
    dateSelectView->cancelBtn->setTitleColor(hex("#666666"));
    dateSelectView->confirmBtn->setTitleColor(hex("#da5851"));
    dateSelectView->cancelBtn->addTarget<zvChouJiangSetViewController>(
        self, TouchUpInside, [](zvChouJiangSetViewController& vc, Control&) { vc.selectCancel(); });
    dateSelectView->confirmBtn->addTarget<zvChouJiangSetViewController>(
        self, TouchUpInside, [](zvChouJiangSetViewController& vc, Control&) { vc.selectConfirm(); });
    dateSelectView->setHidden(true);
    view()->addSubview(dateSelectView);
  }
  const char* key = timeBtnIndex <= 1 ? kStartTime : kEndTime;
  auto& picker = *dateSelectView->pickerView;
  // The picker cannot go past ten minutes from now.
  picker.maximumDate = static_cast<double>(zvlottery::nowSeconds() + 600);
  // Even tags are time buttons and odd tags are date buttons.
  picker.mode = timeBtnIndex % 2 == 0 ? DatePickerMode::Time : DatePickerMode::Date;
  picker.setDate(static_cast<double>(zvlottery::seconds(cjDic(), key)));
  showRecordSelectViewWithAnimation(true);
}

void zvChouJiangSetViewController::duijiangWayClick() {
  // Any editing ends before the way sheet opens.
  for (auto& [tag, field] : textFieldArray) field->endEditing(true);
  pickViewIndex = 2;
  auto self = selfAs<zvChouJiangSetViewController>();
  if (!msgWayView) {
    msgWayView = loadFromNib<recordSelectView>(Rect(Point{0, 0}, view()->bounds().size));
    msgWayView->setBackgroundColor(Color(0, 0, 0, 0.5));
    msgWayView->addTarget<zvChouJiangSetViewController>(
        self, TouchUpInside, [](zvChouJiangSetViewController& vc, Control&) { vc.pickerBgvClick(); });
    msgWayView->pickerView->setPickerDelegate(std::static_pointer_cast<PickerDelegate>(self));
    msgWayView->pickerView->setDataSource(std::static_pointer_cast<PickerDataSource>(self));
    msgWayView->pickerViewBottomConstraint->setConstant(-35);  // 35 above the panel's bottom
    msgWayView->cancelBtn->setTitleColor(hex("#666666"));
    msgWayView->confirmBtn->setTitleColor(hex("#da5851"));
    msgWayView->cancelBtn->addTarget<zvChouJiangSetViewController>(
        self, TouchUpInside, [](zvChouJiangSetViewController& vc, Control&) { vc.selectCancel(); });
    msgWayView->confirmBtn->addTarget<zvChouJiangSetViewController>(
        self, TouchUpInside, [](zvChouJiangSetViewController& vc, Control&) { vc.selectConfirm(); });
    msgWayView->setHidden(true);
    view()->addSubview(msgWayView);
  }
  // The picker starts on the current way, clamped to 0–2.
  waySelectIndex = std::clamp<int64_t>(msgType(cjDic()), 0, 2);
  msgWayView->pickerView->selectRow(static_cast<int>(waySelectIndex), 0, false);
  showRecordSelectViewWithAnimation(true);
}

std::string zvChouJiangSetViewController::titleForRow(PickerView&, int row, int) {
  return row >= 0 && row < 3 ? kWayNames[row] : "";
}

// The row is only remembered here; the record changes on confirm.
void zvChouJiangSetViewController::didSelectRow(PickerView&, int row, int) { waySelectIndex = row; }

void zvChouJiangSetViewController::selectConfirm() {
  if (pickViewIndex == 1 && dateSelectView) {
    // The picked value's seconds are dropped, so 14:37:20 becomes 14:37:00.
    auto t = static_cast<int64_t>(std::floor(dateSelectView->pickerView->date()));
    t -= platform::intValue(std::string_view(zv::formatDate(static_cast<double>(t), "ss")));
    bool start = timeBtnIndex <= 1;
    const char* key = start ? kStartTime : kEndTime;
    if (timeBtnIndex % 2 == 1 && zv::formatDate(static_cast<double>(t), "HH:mm") == "00:00") {
      // A date picked on its own comes back at midnight: keep the value's time of day.
      std::string hm = zv::getTime(platform::member(cjDic(), key), "HH:mm");
      // Adds the hours and minutes of the stored value, so 09:30 adds 34200 seconds to the picked
      // midnight.
      t += platform::intValue(std::string_view(hm.substr(0, 2))) * 3600 +
           platform::intValue(std::string_view(hm.substr(3, 2))) * 60;
    }
    // A start must stay before the stored end, and an end after the stored start; on a toast, the
    // sheet stays open and the record is unchanged.
    if (start && t >= zvlottery::seconds(cjDic(), kEndTime)) return toast("开始时间不能比结束时间晚");
    if (!start && t <= zvlottery::seconds(cjDic(), kStartTime)) return toast("结束时间不能比开始时间早");
    cjDic()[key] = std::to_string(t);
  } else if (pickViewIndex == 2) {
    keepTyped();  // under the way it was typed for
    cjDic()[kMsgType] = std::to_string(waySelectIndex);
  }
  // Each successful confirm hides the active sheet and rebuilds the form.
  showRecordSelectViewWithAnimation(false);
  reloadForm();
}

void zvChouJiangSetViewController::selectCancel() { showRecordSelectViewWithAnimation(false); }

void zvChouJiangSetViewController::pickerBgvClick() { showRecordSelectViewWithAnimation(false); }

void zvChouJiangSetViewController::showRecordSelectViewWithAnimation(bool show) {
  if (ZVPickerSheet* sheet = activeSheet()) sheet->showWithAnimation(show, kSheetSeconds);
}

// ---- submission ----

void zvChouJiangSetViewController::rightBtnPressed(Control* sender) {
  Json& record = cjDic();
  int64_t now = zvlottery::nowSeconds();
  int64_t start = zvlottery::seconds(record, kStartTime), end = zvlottery::seconds(record, kEndTime);
  // 2592000 seconds is 30 days; a start further back than that is refused.
  if (now - start > 2592000) return toast("开始时间距离现在不能超过30天");
  if (end <= start) return toast("开始时间不能比结束时间晚");
  if (!zvlottery::flag(record, kNeedJD) && !zvlottery::flag(record, kNeedJB)) return toast("参与条件至少开启一个");

  // Writes the normalised value to the record and to the live field, if there is one, and drops
  // any typed text for that field.
  auto normalise = [&](int64_t tag, const char* key, const std::string& value) {
    if (auto it = textFieldArray.find(tag); it != textFieldArray.end()) it->second->setText(value);
    typed_.erase(typedKey(tag));
    record[key] = value;
  };
  // Uses the live field's text when it exists, so unconfirmed typing is checked and submitted too.
  std::string jd = currentText(kJDFieldTag);
  if (jd.empty()) return toast("请输入晶豆数");
  int64_t jdValue = platform::intValue(std::string_view(jd));
  if (jdValue < 100) return toast("晶豆数最少100");
  normalise(kJDFieldTag, kJDNum, formatJD(jdValue));

  std::string jb = currentText(kJBFieldTag);
  if (jb.empty()) return toast("请输入金贝数");
  float jbValue = std::strtof(jb.c_str(), nullptr);
  if (jbValue < 0.1f) return toast("金贝数最少0.1");
  normalise(kJBFieldTag, kJBNum, formatJB(jbValue));

  if (zvlottery::flag(record, kNeedMsg)) {
    std::string contact = currentText(kContactFieldTag);
    if (contact.empty()) return toast("请输入联系方式");
    // The contact is written into the current way's slot of the message list.
    setMsgEntry(contact);
    typed_.erase(typedKey(kContactFieldTag));
  }
  // Logs whether the window had already ended at submission or ends in the future.
  click(end <= now ? "l_luckset_past" : "l_luckset_future");

  for (auto& [tag, field] : textFieldArray) field->endEditing(true);
  // The sender stays disabled until the reply arrives; the reply holds it only weakly.
  if (sender) sender->setUserInteractionEnabled(false);
  zv::showProgress(*view(), true);
  auto self = selfAs<zvChouJiangSetViewController>();
  std::weak_ptr<View> weakSender = sender ? sender->weak_from_this() : std::weak_ptr<View>();
  // The reply captures its own copy of the record as it was sent, and that copy is what gets
  // stored on success.
  Json sent = record;
  // The answer holds the screen: an accepted lottery is stored even when the screen has gone.
  ZVAPIService::getChouJiangTimestamp(
      &sent, zvlottery::sessionToken(), [self, weakSender, sent](bool ok, const std::string& msg, const ZVAPIData& data) {
        zv::showProgress(*self->view(), false);
        if (auto s = weakSender.lock()) s->setUserInteractionEnabled(true);
        // On failure, only the message is shown; nothing is stored and the screen stays.
        if (!ok) return self->toast(msg);
        ZVPreferences::setObject(sent, zvlottery::storeKey(ZVPreferenceKeys::kChoujiangSet));
        ZVPreferences::setObject(data.json() ? *data.json() : Json(),
                                 zvlottery::storeKey(ZVPreferenceKeys::kChoujiangTimestamp));
        // The message-send-times value is set to 3 under this account's key.
        ZVPreferences::setObject(Json(3), zvlottery::storeKey(ZVPreferenceKeys::kChoujiangMsgSendTimes));
        if (auto* nav = self->navigationController()) {
          nav->pushViewController(std::make_shared<zvChouJiangViewController>(), true);
        }
        // The 完成 button stays disabled after success until viewWillAppear enables it again.
        self->rightButton->setEnabled(false);
      });
}
