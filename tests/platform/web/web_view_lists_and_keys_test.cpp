// The web view's own parts over a page on the engine: the list a <select> opens, chosen from by
// a tap or by the arrow keys, left with nothing chosen; Tab and the arrows reaching the page; the
// loading sign while a page loads.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/dispatch/run_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/option_list_view.h"
#include "platform/ui/web_view.h"
#include "tests/support/ui/ui_harness.h"
#include "tests/support/ui/web_page_probe.h"

namespace {

using namespace std::chrono_literals;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::WebView;
using Key = platform::ui::web::Key;

const char* kChoicePage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><style>
body { margin: 0; font: 16px "Noto Sans CJK SC", sans-serif; }
select { position: absolute; left: 20px; top: 20px; width: 120px; height: 32px; font-size: 16px; }
input { position: absolute; left: 20px; top: 100px; width: 200px; height: 32px; font-size: 16px; }
</style></head><body><select id="range"><option value="today" selected>今日</option>
<optgroup label="更多"><option value="week">本周</option><option value="off" disabled>本月</option>
<option value="year">今年</option></optgroup></select><input type="text" id="name"></body></html>)";

class WebViewListsAndKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    web_ = std::make_shared<WebView>(Rect(0, 0, 320, 240));
    ui_.window()->addSubview(web_);
  }
  void TearDown() override { web_.reset(); }
  bool wait(const std::function<bool()>& done) { return platform::dispatch::RunLoop::main().runUntil(done, 30s); }
  bool scriptSays(const std::string& script, const std::string& expected) {
    return testsupport::waitScript(*web_, script, expected);
  }
  void touch(Point p) { testsupport::touchAt(*web_, p); }
  ::testing::AssertionResult pageShown() {
    web_->loadHTMLString(kChoicePage, "");
    if (!web_->showsLoadingSign()) return ::testing::AssertionFailure() << "no loading sign while it loads";
    if (!wait([&] { return !web_->isLoading() && web_->drawCount() > 0; }))
      return ::testing::AssertionFailure() << "the page did not load";
    if (web_->showsLoadingSign()) return ::testing::AssertionFailure() << "the loading sign stayed";
    return ::testing::AssertionSuccess();
  }
  // Taps the select and waits for its list.
  platform::ui::OptionListView* openList() {
    touch({80, 36});
    if (!wait([&] { return web_->optionList() != nullptr; })) return nullptr;
    ui_.settle();
    return web_->optionList();
  }
  std::string range() { return testsupport::scriptValue(*web_, "document.getElementById('range').value").value_or(""); }

  testsupport::UiHarness ui_;
  std::shared_ptr<WebView> web_;
};

TEST_F(WebViewListsAndKeysTest, TheSelectsListIsChosenFromByTapAndByKeysOrLeft) {
  ASSERT_TRUE(pageShown());
  auto* list = openList();
  ASSERT_NE(list, nullptr);
  // Its entries as the page has them, the current one highlighted, the list below the element.
  ASSERT_EQ(list->entries().size(), 5u);
  EXPECT_EQ(list->entries()[0].label, "今日");
  EXPECT_TRUE(list->entries()[0].selected);
  EXPECT_TRUE(list->entries()[1].header);
  EXPECT_EQ(list->entries()[2].label, "本周");
  EXPECT_FALSE(list->entries()[3].enabled);
  EXPECT_EQ(list->highlighted(), 0);
  EXPECT_GE(list->list()->frame().y(), 50);
  ui_.snapshot("web_view_option_list");

  // A tap on "本周" makes it the value.
  ASSERT_TRUE(ui_.tap(list->row(2)));
  EXPECT_EQ(web_->optionList(), nullptr);
  ASSERT_TRUE(scriptSays("document.getElementById('range').value", "week"));

  // The keys: Down passes the group's label and the disabled entry, Up comes back; Return chooses.
  list = openList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->highlighted(), 2);
  web_->typeKey(Key::Down);
  EXPECT_EQ(list->highlighted(), 4);
  web_->typeKey(Key::Down);
  EXPECT_EQ(list->highlighted(), 4);
  web_->typeKey(Key::Up);
  web_->typeKey(Key::Up);
  EXPECT_EQ(list->highlighted(), 0);
  web_->typeKey(Key::Down);
  web_->typeKey(Key::Down);
  web_->typeKey(Key::Return);
  EXPECT_EQ(web_->optionList(), nullptr);
  ASSERT_TRUE(scriptSays("document.getElementById('range').value", "year"));

  // Left beside the list, or with Escape's path: nothing changes, and the page may open it again.
  ASSERT_NE(openList(), nullptr);
  touch({300, 230});
  EXPECT_EQ(web_->optionList(), nullptr);
  ASSERT_NE(openList(), nullptr);
  EXPECT_TRUE(web_->dismissOptionList());
  EXPECT_FALSE(web_->dismissOptionList());
  EXPECT_EQ(range(), "year");
  ASSERT_NE(openList(), nullptr);
}

TEST_F(WebViewListsAndKeysTest, TabAndTheArrowsReachThePage) {
  ASSERT_TRUE(pageShown());
  touch({120, 116});  // the field
  ASSERT_TRUE(scriptSays("document.activeElement.id", "name"));
  web_->insertText("ac");
  web_->typeKey(Key::Left);
  web_->insertText("b");
  ASSERT_TRUE(scriptSays("document.getElementById('name').value", "abc"));
  // Tab goes on from the field past the page's end and around to the select. Keys reach the
  // page in their own time: each Tab waits until the focus has left where it was.
  const char* focused = "document.activeElement.tagName + '#' + document.activeElement.id";
  for (int i = 0; i < 4 && testsupport::scriptValue(*web_, "document.activeElement.id") != "range"; ++i) {
    const auto before = testsupport::scriptValue(*web_, focused);
    web_->typeKey(Key::Tab);
    ASSERT_TRUE(wait([&] { return testsupport::scriptValue(*web_, focused) != before; })) << "Tab " << i;
  }
  ASSERT_TRUE(scriptSays("document.activeElement.id", "range"));
  // On the closed select, Down moves to the next entry that can be chosen.
  web_->typeKey(Key::Down);
  EXPECT_TRUE(scriptSays("document.getElementById('range').value", "week"));
}

}  // namespace
