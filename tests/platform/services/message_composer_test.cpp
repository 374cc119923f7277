// The text-message composer: whether texts can be sent and how a send ends come from the
// settings; the delegate hears one end; the journal keeps what was composed.

#include "platform/services/message_composer.h"

#include <gtest/gtest.h>

#include "platform/base/settings.h"
#include "platform/services/journal.h"

namespace {

using namespace platform::services;

// Records every result it is given, so a test can count how many times a composer ended.
struct Listener : MessageComposeDelegate {
  std::vector<MessageComposeResult> results;
  void messageComposeDidFinish(MessageComposeViewController&, MessageComposeResult result) override {
    results.push_back(result);
  }
};

// The journal is cleared first so its entries are this test's alone; settings are reset after so
// patched answers do not leak.
class MessageComposerTest : public ::testing::Test {
 protected:
  void SetUp() override { clearJournal(); }
  void TearDown() override { platform::Settings::resetForTests(); }
};

TEST_F(MessageComposerTest, SettingsDecideWhetherAndHowASendEnds) {
  // Each row gives both settings as JSON text with the expected outcome; "null" leaves a setting
  // unset. The third row shows a send still ends as sent when texts cannot be sent; the last shows
  // the defaults allow sending and succeed.
  struct Case {
    const char* canSend;  // the setting as JSON text
    const char* sendResult;
    bool expectCanSend;
    MessageComposeResult expectResult;
  } cases[] = {
      {"true", "sent", true, MessageComposeResult::Sent},
      {"true", "failed", true, MessageComposeResult::Failed},
      {"false", "sent", false, MessageComposeResult::Sent},
      {"null", "null", true, MessageComposeResult::Sent},  // the defaults
  };
  for (const auto& c : cases) {
    // The send result is wrapped in quotes to make a JSON string, except null, which is parsed as
    // JSON null.
    platform::Settings::patchForTests(platform::Json{
        {"services", {{"message_composer", {{"can_send", platform::Json::parse(c.canSend)},
                                            {"send_result", platform::Json::parse(
                                                                std::string(c.sendResult) == "null"
                                                                    ? "null"
                                                                    : "\"" + std::string(c.sendResult) + "\"")}}}}}});
    EXPECT_EQ(MessageComposeViewController::canSendText(), c.expectCanSend) << c.canSend;
    auto composer = MessageComposeViewController::make();
    auto listener = std::make_shared<Listener>();
    composer->setComposeDelegate(listener);
    // The send already finished the composer, so the cancel after it must leave the single result
    // untouched.
    composer->send();
    // Once only.
    composer->cancel();
    ASSERT_EQ(listener->results.size(), 1u);
    EXPECT_EQ(listener->results[0], c.expectResult) << c.sendResult;
    EXPECT_TRUE(composer->isFinished());
  }
}

// The view is loaded and shown before its labels are read; the cancel button ends the compose as
// cancelled, and the journal holds the presentation with recipients and body, then the cancel.
TEST_F(MessageComposerTest, TheScreenShowsTheMessageAndItsButtonsEndIt) {
  auto composer = MessageComposeViewController::make();
  auto listener = std::make_shared<Listener>();
  composer->setComposeDelegate(listener);
  composer->recipients = {"10690000520"};
  composer->body = "zolvitv";
  composer->view();
  composer->viewDidAppear(false);
  EXPECT_EQ(composer->recipientsLabel->text(), "收件人: 10690000520");
  EXPECT_EQ(composer->bodyLabel->text(), "zolvitv");
  composer->cancelButton->sendActions(platform::ui::TouchUpInside);
  ASSERT_EQ(listener->results, std::vector<MessageComposeResult>{MessageComposeResult::Cancelled});
  const auto entries = journalOf("message_composer");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].call, "present");
  EXPECT_EQ(entries[0].detail, "to 10690000520: zolvitv");
  EXPECT_EQ(entries[1].detail, "cancelled");
}

}  // namespace
