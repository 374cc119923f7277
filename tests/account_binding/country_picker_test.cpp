// The bundled country list, its letter order, and the country picker.

#include "account/zv_person_center_bind_phone_data_controller.h"
#include "account/zv_select_country_view_controller.h"
#include "tests/support/ui/sim_screen_test.h"

namespace {

using platform::Json;
using platform::ui::IndexPath;

std::vector<std::string> names(const std::vector<Json>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e["country"].get<std::string>());
  return out;
}

TEST(CountryList, LettersSortedAndEntriesInFileOrder) {
  ZVPersonCenterBindPhoneDataController data;
  data.loadCountryDataFromPlist();
  ASSERT_EQ(data.arrayAllCountry.size(), 15u);
  EXPECT_EQ(data.arrayAllCountry.front()["country"], "中国");
  EXPECT_EQ(data.arrayLetterSort,
            (std::vector<std::string>{"A", "D", "F", "H", "J", "M", "R", "X", "Y", "Z"}));
  EXPECT_EQ(names(data.dicLetterCountry["Z"]), (std::vector<std::string>{"中国", "中国香港", "中国澳门", "中国台湾"}));
  EXPECT_EQ(names(data.dicLetterCountry["M"]), (std::vector<std::string>{"美国", "马来西亚"}));
  // Two entries share the code "1".
  EXPECT_EQ(data.dicLetterCountry["J"].front()["mobile_prefix"], "1");
  EXPECT_EQ(data.dicLetterCountry["M"].front()["mobile_prefix"], "1");
}

TEST(CountryList, NumbersSortByValueAndBrokenFilesGiveNothing) {
  ZVPersonCenterBindPhoneDataController data;
  const std::string plist = R"(<?xml version="1.0"?><plist version="1.0"><dict><key>data</key><array>
    <dict><key>country</key><string>B&amp;B</string><key>mobile_prefix</key><string>2</string><key>country_letter</key><string>B</string></dict>
    <dict><key>country</key><string>ten</string><key>mobile_prefix</key><string>10</string><key>country_letter</key><string>10</string></dict>
    <dict><key>country</key><string>nine</string><key>mobile_prefix</key><string>9</string><key>country_letter</key><string>9</string></dict>
    <dict><key>country</key><string>a2</string><key>mobile_prefix</key><string>3</string><key>country_letter</key><string>a2</string></dict>
    <dict><key>country</key><string>a10</string><key>mobile_prefix</key><string>4</string><key>country_letter</key><string>a10</string></dict>
  </array></dict></plist>)";
  ASSERT_TRUE(data.loadCountryData(plist));
  EXPECT_EQ(data.arrayLetterSort, (std::vector<std::string>{"9", "10", "B", "a2", "a10"}));
  EXPECT_EQ(data.dicLetterCountry["B"].front()["country"], "B&B");

  EXPECT_FALSE(data.loadCountryData("<plist><dict><key>data</key><array><dict>"));
  EXPECT_TRUE(data.arrayAllCountry.empty());
  EXPECT_TRUE(data.arrayLetterSort.empty());
}

class CountryPickerTest : public testsupport::SimScreenTest {
 protected:
  CountryPickerTest() : SimScreenTest(false) {}
  std::shared_ptr<ZVSelectCountryViewController> open(bool withBlock) {
    data_.loadCountryDataFromPlist();
    auto picker = std::make_shared<ZVSelectCountryViewController>();
    picker->arrayLetter = data_.arrayLetterSort;
    picker->dicLetterCountry = data_.dicLetterCountry;
    if (withBlock) picker->selectCountry = [this](const Json& entry) { chosen_.push_back(entry); };
    nav_->pushViewController(picker, false);
    h.settle();
    return picker;
  }
  ZVPersonCenterBindPhoneDataController data_;
  std::vector<Json> chosen_;
};

TEST_F(CountryPickerTest, LettersHeadTheirSections) {
  auto p = open(true);
  EXPECT_EQ(nav_->topViewController()->title(), "国家与地区");
  EXPECT_EQ(p->tableView->rowHeight, 30);
  ASSERT_EQ(p->tableView->numberOfSections(), 10);
  EXPECT_EQ(p->tableView->numberOfRows(9), 4);
  // A letter with one entry still has its header and footer.
  auto header = p->viewForHeader(*p->tableView, 1);
  ASSERT_EQ(header->subviews().size(), 1u);
  auto* letter = dynamic_cast<platform::ui::Label*>(header->subviews()[0].get());
  ASSERT_NE(letter, nullptr);
  EXPECT_EQ(letter->text(), "D");
  EXPECT_EQ(letter->frame().minX(), 5);
  EXPECT_EQ(header->frame().height(), 15);
  EXPECT_EQ(header->backgroundColor(), platform::ui::Color::white());
  EXPECT_EQ(p->viewForFooter(*p->tableView, 1)->frame().height(), 1);
  auto* cell = dynamic_cast<ZVCountryTableViewCell*>(p->tableView->cellForRow(IndexPath{0, 1}).get());
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->lblName->text(), "阿联酋");
  EXPECT_EQ(cell->lblNumber->text(), "+971");
  h.snapshot("account_country_picker");
}

TEST_F(CountryPickerTest, ChosenEntryGoesBackWhole) {
  auto p = open(true);
  p->tableView->tapRow(IndexPath{9, 1});
  h.step(1);
  ASSERT_EQ(chosen_.size(), 1u);
  EXPECT_EQ(chosen_[0], (Json{{"country", "中国香港"}, {"mobile_prefix", "852"}, {"country_letter", "Z"}}));
  EXPECT_TRUE(nav_->topViewController()->isKindOf("SimRootStandIn"));
}

TEST_F(CountryPickerTest, WithoutABlockThePickerStays) {
  auto p = open(false);
  p->tableView->tapRow(IndexPath{0, 0});
  h.step(1);
  EXPECT_EQ(nav_->topViewController(), p.get());
}

}  // namespace
