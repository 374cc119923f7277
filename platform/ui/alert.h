#pragma once
// Alerts and action sheets: a controller presented over the screen with buttons that a test
// presses by title, and the older stand-alone alert view with a delegate and button indexes
// (the path of systems below 8.0).

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

enum class AlertStyle { Alert, ActionSheet };
enum class AlertActionStyle { Default, Cancel, Destructive };

struct AlertAction {
  std::string title;
  AlertActionStyle style = AlertActionStyle::Default;
  std::function<void(const AlertAction&)> handler;
  bool enabled = true;
};

class AlertController : public ViewController {
  PLATFORM_CLASS(AlertController, ViewController)
 public:
  AlertController(std::string title, std::string message, AlertStyle style = AlertStyle::Alert);
  static std::shared_ptr<AlertController> make(std::string title, std::string message,
                                               AlertStyle style = AlertStyle::Alert);

  const std::string& alertTitle() const { return alertTitle_; }
  const std::string& message() const { return message_; }
  AlertStyle preferredStyle() const { return style_; }
  void addAction(AlertAction action);
  const std::vector<AlertAction>& actions() const { return actions_; }
  // Titles in the order the buttons show: with two buttons side by side the cancel button
  // comes first; in a column or a sheet the cancel button comes last.
  std::vector<std::string> buttonTitlesInDisplayOrder() const;
  void addTextField(const std::function<void(TextField&)>& configure = {});
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

  // The user taps a button: the alert goes away, then the action's handler runs. False when
  // no enabled button has that title.
  bool press(const std::string& title);
  // Presses the cancel-style button; an alert without one stays up (still true: nothing behind
  // it is reached).
  bool takeCancelAction() override;

  void loadView() override;

 private:
  std::string alertTitle_, message_;
  AlertStyle style_;
  std::vector<AlertAction> actions_;
  std::vector<std::shared_ptr<TextField>> textFields_;
};

// The topmost alert controller presented in the key window, if any.
std::shared_ptr<AlertController> visibleAlertController();

class Window;
// The alert drawn in front on the window, as a person sees it: the view of a presented alert
// controller or the layer of a stand-alone alert, when that is the window's front layer; else
// nullptr. Its labels and buttons are the alert's, where they are drawn.
View* frontAlert(Window& window);

class AlertView;
class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertViewClickedButton(AlertView&, int index) { (void)index; }
  virtual void alertViewDidDismiss(AlertView&, int index) { (void)index; }
};

// The stand-alone alert: shown in a layer of its own in front of the key window's screens
// (dimming them, the alert centred), where it is drawn and takes touches; kept alive while shown.
// Alerts shown together stack in the order they came, the last in front.
class AlertView : public View {
  PLATFORM_CLASS(AlertView, View)
 public:
  AlertView(std::string title, std::string message, std::optional<std::string> cancelButtonTitle,
            std::vector<std::string> otherButtonTitles);
  static std::shared_ptr<AlertView> make(std::string title, std::string message,
                                         std::optional<std::string> cancelButtonTitle,
                                         std::vector<std::string> otherButtonTitles);

  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  std::string buttonTitleAtIndex(int i) const;
  int cancelButtonIndex() const { return cancelIndex_; }
  int addButtonWithTitle(const std::string& title);
  // The button that leaves things as they were, which Escape takes. By default the cancel
  // button, else a lone button (nothing to decline, and Escape never goes dead), else none; an
  // alert whose cancel button spends something (sends, pays) names its other button here.
  void setDeclineButtonIndex(int index) { declineIndex_ = index; }
  int declineButtonIndex() const;

  void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
  // Objects that live as long as the alert (what a category would associate with it).
  std::map<std::string, std::any> associatedObjects;

  void show();
  bool isVisible() const;
  // The user taps a button: the delegate hears the index, then the alert goes away.
  bool pressButtonAtIndex(int index);
  bool press(const std::string& title);
  void dismiss(int index);

  // Bookkeeping of what is shown, oldest first. Whoever acts on an alert as a person would
  // (reads it, taps it) goes through the window's tree, where it is drawn.
  static std::vector<std::shared_ptr<AlertView>> visibleAlertViews();
  static void dismissAllForTests();

 private:
  void buildBox();
  std::string title_, message_;
  std::vector<std::string> buttons_;
  int cancelIndex_ = -1;
  std::optional<int> declineIndex_;
  std::weak_ptr<View> layer_;
  std::weak_ptr<AlertViewDelegate> delegate_;
};

// The layer a shown stand-alone alert lies in: it covers the window, dims what is under it and
// keeps touches from it; Escape on it takes the alert's declining button.
class AlertViewLayer : public View {
  PLATFORM_CLASS(AlertViewLayer, View)
 public:
  AlertViewLayer(Rect frame, const std::shared_ptr<AlertView>& alert);
  std::shared_ptr<AlertView> alert() const { return alert_.lock(); }
  bool takeCancelAction() override;

 private:
  std::weak_ptr<AlertView> alert_;
};

}  // namespace platform::ui
