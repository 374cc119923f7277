/*
 * Builds the composer screen from the recipients and body fields when its view loads, and wires
 * its two buttons to send and cancel. Every ending funnels through finish, which records the
 * result and tells the delegate once. Settings decide whether texts can be sent and whether a send
 * fails. Each appearance and ending is logged in the services journal.
 */
#include "platform/services/message_composer.h"

#include "platform/base/settings.h"
#include "platform/services/journal.h"

namespace platform::services {
namespace {

// Separators go only between items: {"a", "b"} gives "a, b", and an empty list gives "".
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

const char* resultName(MessageComposeResult result) {
  switch (result) {
    case MessageComposeResult::Cancelled: return "cancelled";
    case MessageComposeResult::Sent: return "sent";
    case MessageComposeResult::Failed: return "failed";
  }
  // A value outside the three enumerators falls through to "other".
  return "other";
}

}  // namespace

bool MessageComposeViewController::canSendText() {
  return Settings::boolean("services.message_composer.can_send", true);
}

void MessageComposeViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  ui::View& root = *view();
  root.setBackgroundColor(ui::Color::white());
  // Frames come from the width at load time. The send button's flexible left margin and the
  // labels' flexible width keep them placed when the root resizes.
  const double width = root.bounds().width();
  cancelButton = std::make_shared<ui::Button>(ui::Rect(10, 20, 60, 44));
  cancelButton->setTitle("取消");
  cancelButton->setTitleColor(ui::Color::rgb255(0, 122, 255));
  root.addSubview(cancelButton);
  sendButton = std::make_shared<ui::Button>(ui::Rect(width - 70, 20, 60, 44));
  sendButton->setTitle("发送");
  sendButton->setTitleColor(ui::Color::rgb255(0, 122, 255));
  sendButton->setAutoresizingMask(ui::autoresizing::FlexibleLeftMargin);
  root.addSubview(sendButton);
  recipientsLabel = std::make_shared<ui::Label>(ui::Rect(15, 70, width - 30, 30));
  // Recipients and body are read once here, so changing them after the view loads leaves the
  // labels as they were.
  recipientsLabel->setText("收件人: " + joined(recipients));
  recipientsLabel->setAutoresizingMask(ui::autoresizing::FlexibleWidth);
  root.addSubview(recipientsLabel);
  bodyLabel = std::make_shared<ui::Label>(ui::Rect(15, 110, width - 30, 60));
  bodyLabel->setText(body);
  bodyLabel->setNumberOfLines(0);
  bodyLabel->setAutoresizingMask(ui::autoresizing::FlexibleWidth);
  root.addSubview(bodyLabel);
  using Self = MessageComposeViewController;
  // The controller is handed to the target through selfAs and comes back as Self&, so the lambdas
  // capture nothing.
  sendButton->addTarget<Self>(selfAs<Self>(), ui::TouchUpInside, [](Self& s, ui::Control&) { s.send(); });
  cancelButton->addTarget<Self>(selfAs<Self>(), ui::TouchUpInside, [](Self& s, ui::Control&) { s.cancel(); });
}

void MessageComposeViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // Recorded on every appearance, not once per composer.
  record("message_composer", "present", "to " + joined(recipients) + ": " + body);
}

void MessageComposeViewController::send() {
  // Only the exact value "failed" makes a send fail; any other value counts as sent.
  const bool failed = Settings::string("services.message_composer.send_result", "sent") == "failed";
  finish(failed ? MessageComposeResult::Failed : MessageComposeResult::Sent);
}

void MessageComposeViewController::cancel() { finish(MessageComposeResult::Cancelled); }

void MessageComposeViewController::finish(MessageComposeResult result) {
  // The first ending wins: a later send, cancel or finish records and tells nothing.
  if (finished_) return;
  finished_ = true;
  record("message_composer", "finish", resultName(result));
  // A local strong reference keeps the composer alive through the delegate call, even if the
  // delegate dismisses and releases it.
  auto keep = selfAs<MessageComposeViewController>();
  if (auto d = delegate_.lock()) d->messageComposeDidFinish(*this, result);
}

}  // namespace platform::services
