/*
 * Builds the country picker. A cell shows an entry's "country" and its "mobile_prefix" after a
 * "+". The view model answers the table's data questions from the controller's arrayLetter and
 * dicLetterCountry. The controller draws the headers and footers and hands a tapped entry to
 * selectCountry. The view model holds the controller weakly and returns no sections, rows or
 * titles once it is gone. entries() is the one lookup from a section to its list. It gives an
 * empty list for a section out of range or a letter missing from the map.
 */
#include "account/zv_select_country_view_controller.h"

#include "foundation/ui/zv_color.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"

using namespace platform::ui;
using platform::Json;

ZVCountryTableViewCell::ZVCountryTableViewCell() : TableViewCell(CellStyle::Default, std::string(kClassName)) {
  lblName = std::make_shared<Label>(Rect());
  lblName->setFont(Font::system(14));
  lblName->setTextColor(zv::colorWithHexString("333333"));
  contentView()->addSubview(lblName);
  lblNumber = std::make_shared<Label>(Rect());
  lblNumber->setFont(Font::system(14));
  lblNumber->setTextColor(zv::colorWithHexString("666666"));
  lblNumber->setTextAlignment(TextAlignment::Right);
  contentView()->addSubview(lblNumber);
}

void ZVCountryTableViewCell::configureCellWithDictionary(const Json& entry) {
  lblName->setText(platform::stringValue(platform::member(entry, "country")));
  std::string number(1, '+');
  number += platform::stringValue(platform::member(entry, "mobile_prefix"));
  lblNumber->setText(number);
}

void ZVCountryTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const Rect b = contentView()->bounds();
  // The name takes 60% of the width from x 15, and the number takes the rest less 30,
  // right-aligned. On a 320-wide cell the name spans 15 to 207 and the number spans 192 to 290.
  lblName->setFrame(Rect(15, 0, b.width() * 0.6, b.height()));
  lblNumber->setFrame(Rect(b.width() * 0.6, 0, b.width() * 0.4 - 30, b.height()));
}

int ZVSelectCountryViewModel::numberOfSections(TableView&) {
  auto vc = viewController.lock();
  // The section count comes from the letters, not the map, so a letter with no map entry shows as
  // an empty section.
  return vc ? static_cast<int>(vc->arrayLetter.size()) : 0;
}

int ZVSelectCountryViewModel::numberOfRows(TableView&, int section) {
  auto vc = viewController.lock();
  return vc ? static_cast<int>(vc->entries(section).size()) : 0;
}

TableViewCellPtr ZVSelectCountryViewModel::cellForRow(TableView& table, IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<ZVCountryTableViewCell>(
      table.dequeueReusableCell(std::string(ZVCountryTableViewCell::kClassName)));
  // The cell is reused by class name; a new one is made only when the table has none free.
  if (!cell) cell = std::make_shared<ZVCountryTableViewCell>();
  // at() checks the row against the section's list. When the controller is gone, the cell is
  // returned without new text.
  if (auto vc = viewController.lock()) cell->configureCellWithDictionary(vc->entries(ip.section).at(static_cast<size_t>(ip.row)));
  return cell;
}

std::vector<std::string> ZVSelectCountryViewModel::sectionIndexTitles(TableView&) {
  auto vc = viewController.lock();
  return vc ? vc->arrayLetter : std::vector<std::string>{};
}

void ZVSelectCountryViewController::loadView() {
  ViewController::loadView();
  tableView = std::make_shared<TableView>(view()->bounds(), TableStyle::Plain);
  tableView->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  tableView->setBackgroundColor(Color::white());
  view()->addSubview(tableView);
}

void ZVSelectCountryViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("国家与地区");
  viewModel = std::make_shared<ZVSelectCountryViewModel>();
  viewModel->viewController = selfAs<ZVSelectCountryViewController>();
  tableView->setDataSource(viewModel);
  // The controller is both a base view controller and a TableDelegate; the cast picks the delegate
  // base for the table.
  tableView->setTableDelegate(std::static_pointer_cast<TableDelegate>(selfAs<ZVSelectCountryViewController>()));
  tableView->rowHeight = kRowHeight;
}

const std::vector<Json>& ZVSelectCountryViewController::entries(int section) const {
  // The static empty list lets misses return a reference that outlives the call.
  static const std::vector<Json> none;
  if (section < 0 || static_cast<size_t>(section) >= arrayLetter.size()) return none;
  auto it = dicLetterCountry.find(arrayLetter[static_cast<size_t>(section)]);
  return it == dicLetterCountry.end() ? none : it->second;
}

ViewPtr ZVSelectCountryViewController::viewForHeader(TableView&, int section) {
  // The header takes its width from the main screen, not from the table it sits in.
  auto header = std::make_shared<View>(Rect(0, 0, Screen::main().bounds().width(), kHeaderHeight));
  header->setBackgroundColor(Color::white());
  auto letter = std::make_shared<Label>(Rect(5, 0, 100, kHeaderHeight));
  letter->setFont(Font::system(12));
  letter->setTextColor(zv::colorWithHexString("8e8e90"));
  if (section >= 0 && static_cast<size_t>(section) < arrayLetter.size()) letter->setText(arrayLetter[static_cast<size_t>(section)]);
  header->addSubview(letter);
  return header;
}

ViewPtr ZVSelectCountryViewController::viewForFooter(TableView& table, int) {
  auto line = std::make_shared<View>(Rect(0, 0, table.bounds().width(), kFooterHeight));
  line->setBackgroundColor(zv::colorWithHexString("cdcdcd"));
  return line;
}

void ZVSelectCountryViewController::didSelectRow(TableView& table, IndexPath ip) {
  table.deselectRow(ip, true);
  const auto& list = entries(ip.section);
  // With a row past the list, or no selectCountry set, the row is only deselected and the list
  // stays open.
  if (static_cast<size_t>(ip.row) >= list.size() || !selectCountry) return;
  // The entry is copied, so the value handed on does not depend on the list staying unchanged
  // during the callback. keep holds the controller while the callback and the pop run.
  const Json entry = list[static_cast<size_t>(ip.row)];
  auto keep = selfAs<ZVSelectCountryViewController>();
  selectCountry(entry);
  // The list closes only when it sits in a navigation controller.
  if (auto* nav = navigationController()) nav->popViewController(true);
}
