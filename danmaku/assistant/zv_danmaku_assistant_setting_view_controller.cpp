/*
 * Builds the assistant settings screen as a table. Section 0 holds three filter rows, each pushing
 * a detail picker that shares this screen's model, plus a meaningless-chat switch. Section 1,
 * absent on the pad idiom, holds a gift-alert switch and, while that alert is on, two threshold
 * fields. Switches and pickers change the in-memory model at once, while threshold fields are
 * filtered as typed, tested when editing ends and parsed into the model. save stores the model
 * only once both fields pass; cancel and Escape dismiss without storing.
 */
#include "danmaku/assistant/zv_danmaku_assistant_setting_view_controller.h"

#include <cstdio>
#include <cstdlib>

#include "danmaku/assistant/zv_danmaku_assistant_detail_view_controller.h"
#include "foundation/api/click_log.h"
#include "foundation/strings/zv_string_additions.h"
#include "foundation/strings/zv_string_helpers.h"
#include "foundation/ui/compatible_alert.h"
#include "foundation/ui/zv_color.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"

using namespace platform::ui;
using Self = zvDanmakuAssistantSettingViewController;

namespace {

// The tags mark which threshold a field edits; ruleOf and textFieldDidEndEditing tell the two
// fields apart by them.
constexpr int kJingdouTag = 0;
constexpr int kJinbeiTag = 1;
constexpr double kRowHeight = 42;
// Caps the digits before any point: 999999999 is accepted, and a tenth digit is refused as it is
// typed.
constexpr size_t kMaxThresholdDigits = 9;  // before the point

// Counts the digits at the start of the text, e.g. 3 for "120.5" and 0 for ".5".
size_t leadingDigits(const std::string& text) {
  size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return n;
}

// ^[0-9]+[0-9]*$
bool wholeNumber(const std::string& text) { return !text.empty() && leadingDigits(text) == text.size(); }

// ^[0-9]+\.{0,1}[0-9]{0,1}$
bool numberWithOneDecimal(const std::string& text) {
  // For example, "12.5" and "12." pass, while ".5" (no leading digit) and "12.55" (two decimals)
  // fail.
  size_t n = leadingDigits(text);
  if (n == 0) return false;
  std::string rest = text.substr(n);
  if (!rest.empty() && rest[0] == '.') rest.erase(0, 1);
  return rest.empty() || (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9');
}

// typing is checked against each insertion, matches against the whole text when editing ends, and
// message is the alert text shown when either check fails.
struct FieldRule {
  const char* typing;  // characters the inserted text may hold
  bool (*matches)(const std::string&);  // the whole text when editing ends
  const char* message;
};

// Any tag other than kJinbeiTag gets the whole-number rule. Both typing sets include the newline,
// so the return key is not refused.
const FieldRule& ruleOf(const TextField& field) {
  static const FieldRule jingdou{"0123456789\n", wholeNumber, "请输入整数!"};
  static const FieldRule jinbei{"0123456789.\n", numberWithOneDecimal, "请输入整数或一位小数!"};
  return field.tag() == kJinbeiTag ? jinbei : jingdou;
}

// Each row's name, after the setting it shows: a row keeps it while the gift rows come and go
// (the table's cells are reused in any order), so a recorded walk finds the row again.
constexpr const char* kRowNames[2][4] = {
    {"userLevel", "paidMembershipLevel", "roomManagerIdentity", "removeMeaninglessDanmaku"},
    {"alertWhenReceiveingGift", "jingdouGreaterThanOrEqualToValue", "jinbeiGreaterThanOrEqualToValue", ""}};

// On the pad idiom only section 0 exists, so the gift-alert rows never show.
bool isPad() { return Device::current().idiom() == Idiom::Pad; }

// The label is sized to its text, so callers can place it by its frame.
std::shared_ptr<Label> label(const std::string& text, const char* color) {
  auto l = std::make_shared<Label>();
  l->setFont(Font::system(14));
  l->setTextColor(zv::colorWithHexString(color));
  l->setText(text);
  l->sizeToFit();
  return l;
}

}  // namespace

std::string Self::userLevelText(uint64_t level) {
  // Level 0 means no limit; any other level is printed as its number followed by a suffix.
  if (level == 0) return "不限制";
  char text[32];
  std::snprintf(text, sizeof text, "%ld级以上", static_cast<long>(level));
  return text;
}

std::string Self::paidMembershipText(uint64_t tier) {
  static const char* texts[] = {"不限制", "赠送初级嘉护以上", "赠送中级嘉护以上", "赠送高级嘉护以上"};
  return tier < 4 ? texts[tier] : "";
}

std::string Self::roomManagerText(bool managersOnly) { return managersOnly ? "仅房管身份" : "不限制"; }

void Self::viewDidLoad() {
  zvHeaderTableViewController::viewDidLoad();
  initNavigationBar();
  initParamters();
  initViews();
}

void Self::initNavigationBar() {
  setTitle("弹幕设置");
  backButton->setImage(nullptr);
  backButton->setTitle(std::string("取消"));
  backButton->setTitleFont(Font::system(14));
  backButton->sizeToFit();
  rightButton->setTitle(std::string("完成"));
  rightButton->setTitleFont(Font::system(14));
  rightButton->sizeToFit();
}

void Self::initParamters() {
  rowTitleArray = {std::vector<std::string>{"用户等级", "嘉护会员", "房管身份", "去除无意义弹幕"},
                   std::vector<std::string>{"当收到礼物时震动提醒我", "送晶豆大于或等于", "送金贝大于或等于"}};
  // A fresh model is read each time the view loads. The same pointer is handed to every pushed
  // detail picker, so their writes land here and are stored only by save.
  dataModel = zvDanmakuAssistSettingModel::load();
}

void Self::initViews() {
  tableView->registerCell(kCellIdentifier, [] {
    return std::make_shared<TableViewCell>(CellStyle::Default, kCellIdentifier);
  });
}

void Self::viewWillAppear(bool animated) {
  zvHeaderTableViewController::viewWillAppear(animated);
  enterTime = zv::currentTimestamp();
  // Reloading shows whatever a detail picker wrote into the model while this screen was covered.
  tableView->reloadData();
}

void Self::click(const char* event) { ZVClickLog::addClickObject(kClickPage, event, enterTime); }

int Self::numberOfSections(TableView&) { return isPad() ? 1 : 2; }

int Self::numberOfRows(TableView&, int section) {
  if (section == 0) return 4;
  // The section has one row (the switch) while the gift alert is off, and three rows, adding the
  // two thresholds, when it is on.
  return dataModel->alertWhenReceiveingGift ? 3 : 1;
}

std::optional<double> Self::heightForHeader(TableView&, int section) { return section == 0 ? 40.0 : 10.0; }

ViewPtr Self::viewForHeader(TableView& table, int section) {
  auto header = std::make_shared<View>(Rect(0, 0, table.bounds().width(), section == 0 ? 40 : 10));
  if (section == 0) {
    auto l = label("以下用户的弹幕将显示", "#999999");
    // Centres the label's height on y 20, half of the 40-point section-0 header.
    l->setFrame(Rect(20, 20 - l->frame().height() / 2, l->frame().width(), l->frame().height()));
    header->addSubview(l);
  }
  return header;
}

// Places the grey value text and the arrow side by side with an 8-point gap, both centred in the
// row height. The box is as wide as the two together, e.g. 60 + 8 + 7 = 75 for a 60-point text and
// a 7-point arrow.
ViewPtr Self::valueAccessory(const std::string& value) {
  auto text = label(value, "#999999");
  auto arrow = std::make_shared<ImageView>(Image::named("右箭头"));
  Size a = arrow->sizeThatFits({});
  double w = text->frame().width() + 8 + a.width;
  auto box = std::make_shared<View>(Rect(0, 0, w, kRowHeight));
  text->setFrame(Rect(0, (kRowHeight - text->frame().height()) / 2, text->frame().width(), text->frame().height()));
  arrow->setFrame(Rect(text->frame().maxX() + 8, (kRowHeight - a.height) / 2, a.width, a.height));
  box->addSubview(text);
  box->addSubview(arrow);
  return box;
}

// Builds a 100-point field with its unit label 8 points to the right; the box ends at the unit's
// right edge. The field's delegate is this controller, so edits pass through the textField methods
// below. The field is kept in jingdouTextField or jinbeiTextField, replacing the one kept before,
// so endEditingThresholds and removeDelegateForTextFields can reach it.
ViewPtr Self::thresholdAccessory(int tag) {
  auto field = std::make_shared<TextField>(Rect(0, 0, 100, kRowHeight));
  field->setTag(tag);
  field->setFont(Font::system(14));
  field->setTextColor(zv::colorWithHexString("#DA5851"));
  field->setPlaceholder("输入数量");
  field->setTextAlignment(TextAlignment::Right);
  field->setDelegate(std::static_pointer_cast<TextFieldDelegate>(
      std::static_pointer_cast<zvDanmakuAssistantSettingViewController>(shared_from_this())));
  std::string unitText;
  if (tag == kJingdouTag) {
    field->keyboardType = KeyboardType::NumberPad;
    // The jingdou value shows as an integer and the jinbei value with one decimal, matching their
    // rules.
    field->setText(std::to_string(dataModel->jingdouGreaterThanOrEqualToValue));
    jingdouTextField = field;
    unitText = "晶豆";
  } else {
    field->keyboardType = KeyboardType::DecimalPad;
    field->setText(zv::stringForDouble(dataModel->jinbeiGreaterThanOrEqualToValue, 1));
    jinbeiTextField = field;
    unitText = "金贝";
  }
  auto unit = label(unitText, "#333333");
  unit->setFrame(Rect(100 + 8, (kRowHeight - unit->frame().height()) / 2, unit->frame().width(), unit->frame().height()));
  auto box = std::make_shared<View>(Rect(0, 0, unit->frame().maxX(), kRowHeight));
  box->addSubview(field);
  box->addSubview(unit);
  return box;
}

// The switch holds the controller only weakly, so it never keeps it alive; action is the member
// called with the switch on each value change.
std::shared_ptr<Switch> Self::makeSwitch(bool on, void (Self::*action)(Switch&)) {
  auto s = std::make_shared<Switch>();
  s->onTintColor = zv::colorWithHexString("#DA5851");
  s->setOn(on);
  std::weak_ptr<ViewController> weak = weak_from_this();
  s->addAction(ValueChanged, [weak, action](Control& c) {
    if (auto self = std::static_pointer_cast<Self>(weak.lock())) ((*self).*action)(static_cast<Switch&>(c));
  });
  return s;
}

TableViewCellPtr Self::cellForRow(TableView& table, IndexPath ip) {
  auto cell = table.dequeueReusableCell(kCellIdentifier);
  // A reused cell keeps its old accessory among its subviews until told otherwise.
  if (cell->accessoryView) cell->accessoryView->removeFromSuperview();
  // These are cleared before the range check below, so an out-of-range row gets a bare cell rather
  // than a reused cell's accessory or identifier.
  cell->accessoryView = nullptr;
  cell->accessoryType = CellAccessory::None;
  cell->setIdentifier("");
  const auto& titles = rowTitleArray[ip.section == 0 ? 0 : 1];
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= titles.size()) return cell;
  // The identifier comes from kRowNames by section and row, so it follows the setting shown rather
  // than the reused cell.
  cell->setIdentifier(kRowNames[ip.section == 0 ? 0 : 1][ip.row]);
  cell->textLabel()->setText(titles[ip.row]);
  cell->textLabel()->setFont(Font::system(14));
  bool grey = ip.section == 1 && (ip.row == 1 || ip.row == 2);
  cell->textLabel()->setTextColor(zv::colorWithHexString(grey ? "#999999" : "#333333"));
  // Only the three picker rows show a selection highlight, matching what willSelectRow lets
  // through.
  cell->selectionStyle = ip.section == 0 && ip.row < 3 ? CellSelectionStyle::Default : CellSelectionStyle::None;
  if (ip.section == 0) {
    switch (ip.row) {
      case 0: cell->accessoryView = valueAccessory(userLevelText(dataModel->userLevel)); break;
      case 1: cell->accessoryView = valueAccessory(paidMembershipText(dataModel->paidMembershipLevel)); break;
      case 2: cell->accessoryView = valueAccessory(roomManagerText(dataModel->roomManagerIdentity)); break;
      default: cell->accessoryView = makeSwitch(dataModel->removeMeaninglessDanmaku, &Self::removeMeaninglessDanmakuClicked);
    }
  } else if (ip.row == 0) {
    cell->accessoryView = makeSwitch(dataModel->alertWhenReceiveingGift, &Self::alertWhenReceiveingGiftClicked);
  } else {
    // Row 1 edits the jingdou threshold and row 2 the jinbei threshold.
    cell->accessoryView = thresholdAccessory(ip.row == 1 ? kJingdouTag : kJinbeiTag);
  }
  cell->setNeedsLayout();
  return cell;
}

void Self::removeMeaninglessDanmakuClicked(Switch& sender) {
  click("l_danmuset_meaningless");
  // Changes the model only; the value reaches storage through save.
  dataModel->removeMeaninglessDanmaku = sender.isOn();
}

void Self::alertWhenReceiveingGiftClicked(Switch& sender) {
  click("l_danmuset_alertpresent");
  // The fields are about to go: what they hold is neither checked nor written.
  removeDelegateForTextFields();
  dataModel->alertWhenReceiveingGift = sender.isOn();
  // Reloading adds or removes the two threshold rows to match the new switch state.
  tableView->reloadData();
}

void Self::removeDelegateForTextFields() {
  // Clearing the delegates stops these fields' editing callbacks from reaching this controller, so
  // fields that are going away neither test nor write the model.
  if (jingdouTextField) jingdouTextField->setDelegate({});
  if (jinbeiTextField) jinbeiTextField->setDelegate({});
}

void Self::showInputAlert(const TextField& field) {
  ZVCompatibleAlertController::showAlertViewWithTitle("提示", ruleOf(field).message, std::nullopt, nullptr,
                                                      std::string("确定"), nullptr, this);
}

bool Self::endEditingThresholds() {
  // Nothing is checked while the gift alert is off, since the fields are not shown. Every field is
  // tested before any gives up the keyboard, so the first failure raises its alert and returns
  // false with both fields left as they were.
  if (!dataModel->alertWhenReceiveingGift) return true;
  for (const auto& field : {jingdouTextField, jinbeiTextField})
    if (field && !textFieldShouldEndEditing(*field)) return false;
  for (const auto& field : {jingdouTextField, jinbeiTextField})
    if (field && field->isFirstResponder()) field->resignFirstResponder();
  return true;
}

std::optional<IndexPath> Self::willSelectRow(TableView&, IndexPath ip) {
  // Only the three picker rows of section 0 can be selected; switch and threshold rows return no
  // index.
  if (ip.section != 0 || ip.row > 2) return std::nullopt;
  // A threshold that fails its test blocks opening a picker and shows its alert.
  if (!endEditingThresholds()) return std::nullopt;
  return ip;
}

void Self::didSelectRow(TableView& table, IndexPath ip) {
  table.deselectRow(ip, false);
  static const char* events[] = {"l_danmuset_userlevel", "l_danmuset_deservelevel", "l_danmuset_manager"};
  // The event is picked by row, which willSelectRow limits to 0 through 2.
  click(events[ip.row]);
  if (auto* nav = navigationController())
    nav->pushViewController(zvDanmakuAssistantDetailViewController::initWithType(static_cast<unsigned>(ip.row), dataModel),
                            true);
}

void Self::rightBtnPressed(Control*) {
  click("l_danmuset_save");
  // When save returns false, the screen stays up with the threshold alert showing.
  save();
}

bool Self::save() {
  if (!endEditingThresholds()) return false;
  // The model is stored only after both thresholds pass, and before the screen goes.
  dataModel->store();
  dismiss();
  return true;
}

void Self::backBtnPressed(Control*) {
  click("l_danmuset_cancel");
  // Nothing is stored, so the edits exist only in this controller's model.
  dismiss();
}

void Self::dismiss() {
  // The main assistant screen presents this one inside a navigation controller, so dismissing that
  // controller also takes away any pushed picker.
  if (auto* nav = navigationController())
    nav->dismissViewController(true);
  else
    dismissViewController(true);
  removeDelegateForTextFields();
}

bool Self::textFieldShouldChange(TextField& field, TextRange range, const std::string& text) {
  // An empty replacement is a deletion and is always allowed.
  if (text.empty()) return true;
  // One character outside the rule's set refuses the whole insertion and raises the alert, e.g.
  // pasting "1a" into the jingdou field.
  if (text.find_first_not_of(ruleOf(field).typing) != std::string::npos) {
    showInputAlert(field);
    return false;
  }
  // Bounded: a number of hundreds of digits became infinity, which the settings file cannot keep.
  return leadingDigits(replaceCharacters(field.text(), range, text)) <= kMaxThresholdDigits;
}

bool Self::textFieldShouldEndEditing(TextField& field) {
  // The text is tested as a whole: "12.5" is refused in the jingdou field but accepted in the
  // jinbei one.
  if (ruleOf(field).matches(field.text())) return true;
  showInputAlert(field);
  return false;
}

void Self::textFieldDidEndEditing(TextField& field) {
  // strtod and strtoull stop at the first character they cannot read, and an empty text parses as
  // 0.
  if (field.tag() == kJinbeiTag)
    dataModel->jinbeiGreaterThanOrEqualToValue = std::strtod(field.text().c_str(), nullptr);
  else
    dataModel->jingdouGreaterThanOrEqualToValue = std::strtoull(field.text().c_str(), nullptr, 10);
}
