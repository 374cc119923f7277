// The slot table of the combo banners: inserts, updates, replacements by value and drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gifts/gift_combo_list_model.h"
#include "tests/gifts/gift_fixtures.h"

namespace {

using giftstest::gift;
using giftstest::panel;

// Records each delegate call as "op index" and whether the model's table already held that item at
// that index when the call came.
struct Recorder : ZVGiftComboListModelDelegate {
  std::vector<std::string> calls;
  // Must be set before the model's first call, since note() reads the table through it.
  const ZVGiftComboListModel* model = nullptr;
  std::vector<bool> tableChangedFirst;
  void note(const char* op, const ZVGiftPanelModelPtr& item, int index) {
    calls.push_back(std::string(op) + " " + std::to_string(index));
    tableChangedFirst.push_back(model->giftArray()[index] == item);
  }
  void insertItem(const ZVGiftPanelModelPtr& item, int index) override { note("insert", item, index); }
  void replaceItemAtIndex(int index, const ZVGiftPanelModelPtr& item) override { note("replace", item, index); }
  void updateItem(const ZVGiftPanelModelPtr& item, int index) override { note("update", item, index); }
};

struct Step {
  ZVGiftPanelModelPtr gift;
  // Steps with removeIndex free a row and produce no delegate call of their own.
  int removeIndex = -1;  // >= 0: free this row instead
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> calls;  // delegate calls of the whole case, in order
  std::vector<std::string> rows;   // sender of each row afterwards, "-" free
};

TEST(GiftComboListModel, PlacesGiftsByTheTable) {
  // The gift id is built from pc, so two t1(10) gifts share an id and differ only by sender.
  auto t1 = [](double pc) { return gift("f" + std::to_string(int(pc)), 1, pc); };
  auto t2 = [](double pc) { return gift("p" + std::to_string(int(pc)), 2, pc); };
  auto same = gift("9", 1, 100);
  // In "a match beats a free row", c's second hit updates row 2 although row 1 was freed; in "a
  // freed row", the second send of a's gift is inserted into row 0 because the row no longer holds
  // it.
  const std::vector<Case> cases = {
      {"three senders take rows 0 1 2",
       {{panel("a", t1(10))}, {panel("b", t1(10))}, {panel("c", t1(10))}},
       {"insert 0", "insert 1", "insert 2"}, {"a", "b", "c"}},
      {"a match beats a free row before it",
       {{panel("a", t1(10))}, {panel("b", t1(10))}, {panel("c", same)}, {nullptr, 1}, {panel("c", same, 2)}},
       {"insert 0", "insert 1", "insert 2", "update 2"}, {"a", "-", "c"}},
      {"the first of two cheapest rows is replaced, equal value dropped",
       {{panel("a", t1(100))}, {panel("b", t1(10))}, {panel("c", t1(10))}, {panel("d", t1(20))}, {panel("e", t1(10))}},
       {"insert 0", "insert 1", "insert 2", "replace 1"}, {"a", "d", "c"}},
      {"paid rows never give way to free gifts",
       {{panel("a", t2(1))}, {panel("b", t2(1))}, {panel("c", t2(1))}, {panel("d", t1(1e9))}},
       {"insert 0", "insert 1", "insert 2"}, {"a", "b", "c"}},
      {"any paid gift replaces the cheapest free row",
       {{panel("a", t2(500))}, {panel("b", t1(1e6))}, {panel("c", t2(900))}, {panel("d", t2(1))}},
       {"insert 0", "insert 1", "insert 2", "replace 1"}, {"a", "d", "c"}},
      {"no sender id never updates",
       {{panel(std::nullopt, same)}, {panel(std::nullopt, same)}},
       {"insert 0", "insert 1"}, {"", "", "-"}},
      {"a freed row takes the same gift again as an insert",
       {{panel("a", same)}, {nullptr, 0}, {panel("a", same, 5)}},
       {"insert 0", "insert 0"}, {"a", "-", "-"}},
      {"a gift without an id never matches",
       {{panel("a", gift("", 1, 1))}, {panel("a", [] { auto g = gift("x", 1, 1); g->id.reset(); return g; }())}},
       {"insert 0", "insert 1"}, {"a", "a", "-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZVGiftComboListModel model;
    auto rec = std::make_shared<Recorder>();
    rec->model = &model;
    // The recorder is held by `rec` for the whole case, so the model's delegate stays alive.
    model.delegate = rec;
    for (const auto& s : c.steps) {
      if (s.removeIndex >= 0) model.removeGiftAtIndex(s.removeIndex);
      else model.comeAGift(s.gift);
    }
    EXPECT_EQ(rec->calls, c.calls);
    // Every notification must come after the table change it reports.
    for (bool first : rec->tableChangedFirst) EXPECT_TRUE(first);
    std::vector<std::string> rows;
    // "-" marks a free row; a row whose gift has no sender id shows "".
    for (const auto& slot : model.giftArray()) rows.push_back(slot ? slot->senderId.value_or("") : "-");
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(GiftComboListModel, ValueOrder) {
  // less is the expected result of giftModel(a, b), read as a ranking below b.
  struct V { int ta; double pa; int tb; double pb; bool less; };
  // Type 2 outranks types 0 and 1 whatever the price; within one type the price decides, and an
  // equal price is not less.
  const std::vector<V> table = {
      {1, 1e9, 2, 1, true},   {0, 5, 2, 1, true},    {2, 1, 1, 1e9, false}, {2, 1, 0, 5, true},
      {2, 5, 0, 1, false},    {1, 1, 1, 2, true},    {1, 2, 1, 2, false},   {2, 10, 2, 20, true},
  };
  for (const auto& v : table) {
    auto a = gift("a", v.ta, v.pa), b = gift("b", v.tb, v.pb);
    EXPECT_EQ(ZVGiftComboListModel::giftModel(a.get(), b.get()), v.less) << v.ta << "/" << v.pa << " vs " << v.tb << "/" << v.pb;
  }
}

}  // namespace
