/*
 * Declares the picker's cell, table data source and controller. The controller owns the data.
 * arrayLetter fixes the section order and the side index, dicLetterCountry maps each letter to its
 * entries, and selectCountry receives the tapped entry. The view model serves as the table's data
 * source and reaches that data through a weak pointer to the controller. The controller is itself
 * the table delegate, with fixed row, header and footer heights.
 */
#pragma once
// "国家与地区": the countries and regions under their index letters; a tap hands the entry back
// to the opener and closes the list.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/base_view_controller.h"
#include "platform/base/value.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

// The forward declaration is needed because the view model names the controller before the
// controller is defined.
class ZVSelectCountryViewController;

class ZVCountryTableViewCell : public platform::ui::TableViewCell {
  PLATFORM_CLASS(ZVCountryTableViewCell, TableViewCell)
 public:
  ZVCountryTableViewCell();
  std::shared_ptr<platform::ui::Label> lblName;
  std::shared_ptr<platform::ui::Label> lblNumber;
  void configureCellWithDictionary(const platform::Json& entry);
  void layoutSubviews() override;
};

class ZVSelectCountryViewModel : public platform::ui::TableDataSource {
 public:
  // Weak because the controller owns the view model through a shared pointer; a strong pointer
  // back would form a cycle.
  std::weak_ptr<ZVSelectCountryViewController> viewController;
  int numberOfSections(platform::ui::TableView&) override;
  int numberOfRows(platform::ui::TableView&, int section) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;
  // The letters down the side.
  std::vector<std::string> sectionIndexTitles(platform::ui::TableView&) override;
};

class ZVSelectCountryViewController : public ZVBaseViewController, public platform::ui::TableDelegate {
  PLATFORM_CLASS(ZVSelectCountryViewController, ZVBaseViewController)
 public:
  // The heights are in points: rows 30, the letter header 15, and a 1-point footer drawn as a grey
  // separator line.
  static constexpr double kRowHeight = 30;
  static constexpr double kHeaderHeight = 15;
  static constexpr double kFooterHeight = 1;

  std::shared_ptr<platform::ui::TableView> tableView;
  // Section order and index titles come from here; each letter is looked up as a key in
  // dicLetterCountry.
  std::vector<std::string> arrayLetter;
  // The sections follow arrayLetter, not this map's sorted key order; keys absent from arrayLetter
  // are never shown.
  std::map<std::string, std::vector<platform::Json>> dicLetterCountry;
  // Left empty, a tap only deselects the row and the list stays open.
  std::function<void(const platform::Json&)> selectCountry;
  std::shared_ptr<ZVSelectCountryViewModel> viewModel;

  void loadView() override;
  void viewDidLoad() override;

  // The entries under a section's letter.
  const std::vector<platform::Json>& entries(int section) const;

  std::optional<double> heightForHeader(platform::ui::TableView&, int) override { return kHeaderHeight; }
  std::optional<double> heightForFooter(platform::ui::TableView&, int) override { return kFooterHeight; }
  platform::ui::ViewPtr viewForHeader(platform::ui::TableView& table, int section) override;
  platform::ui::ViewPtr viewForFooter(platform::ui::TableView& table, int section) override;
  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;
};
