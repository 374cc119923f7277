#pragma once
// The text-message composer: a screen with the recipients and the body that the user sends or
// cancels. There is no phone here: whether the device can send texts comes from
// "services.message_composer.can_send" (default true), and what a send ends in from
// "services.message_composer.send_result" ("sent", the default, or "failed"). The user's
// choice comes from its buttons ("发送", "取消") or from send()/cancel(); tests may finish
// it with any result. What was composed and how it ended goes into the services journal.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace platform::services {

enum class MessageComposeResult : int { Cancelled = 0, Sent = 1, Failed = 2 };

class MessageComposeViewController;

class MessageComposeDelegate {
 public:
  virtual ~MessageComposeDelegate() = default;
  // The composer stays on screen until the delegate dismisses it.
  virtual void messageComposeDidFinish(MessageComposeViewController& composer, MessageComposeResult result) = 0;
};

class MessageComposeViewController : public ui::ViewController {
  PLATFORM_CLASS(MessageComposeViewController, ViewController)
 public:
  static std::shared_ptr<MessageComposeViewController> make() {
    return std::make_shared<MessageComposeViewController>();
  }
  static bool canSendText();

  std::vector<std::string> recipients;
  std::string body;
  void setComposeDelegate(std::weak_ptr<MessageComposeDelegate> d) { delegate_ = std::move(d); }

  // The user's send (ends as the settings say) and cancel; once per composer.
  void send();
  void cancel();
  // Escape: as 取消.
  bool takeCancelAction() override {
    cancel();
    return true;
  }
  // Ends with this result whatever the settings say.
  void finish(MessageComposeResult result);
  bool isFinished() const { return finished_; }

  std::shared_ptr<ui::Label> recipientsLabel;
  std::shared_ptr<ui::Label> bodyLabel;
  std::shared_ptr<ui::Button> sendButton;
  std::shared_ptr<ui::Button> cancelButton;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

 private:
  std::weak_ptr<MessageComposeDelegate> delegate_;
  bool finished_ = false;
};

}  // namespace platform::services
