#pragma once
// The progress overlay: a view laid over a host view with an optional dimmed ground, a box
// holding a spinner or a custom view, a label and a details text. It fades in when shown and
// out when hidden (after an optional delay on the clock), leaving its host when hidden.

#include <memory>
#include <string>

#include "platform/ui/label.h"
#include "platform/ui/runtime.h"
#include "platform/ui/simple_controls.h"
#include "platform/ui/view.h"

namespace zv {

class ProgressHud : public platform::ui::View {
  PLATFORM_CLASS(ProgressHud, View)
 public:
  enum class Mode { Indeterminate, CustomView, Text };

  // Made over the host's bounds; add it with addTo.
  explicit ProgressHud(platform::ui::Rect frame);
  ~ProgressHud() override;
  static std::shared_ptr<ProgressHud> addTo(platform::ui::View& host);

  Mode mode = Mode::Indeterminate;
  bool dimBackground = false;
  bool removeFromSuperViewOnHide = true;
  void setLabelText(const std::string& t);
  const std::string& labelText() const { return label_->text(); }
  void setDetailsText(const std::string& t);
  const std::string& detailsText() const { return details_->text(); }
  void setDetailsFont(const platform::ui::Font& f);
  const platform::ui::Font& detailsFont() const { return details_->font(); }
  void setCustomView(platform::ui::ViewPtr v);
  platform::ui::View* customView() const { return custom_.get(); }

  void show(bool animated);
  // Hides after `delay` seconds on the clock (at once for 0), fading out over
  // kFadeSeconds when animated; then leaves its host.
  void hide(bool animated, double delay = 0);
  bool isHiding() const { return hiding_; }
  static constexpr double kFadeSeconds = 0.3;

  void layoutSubviews() override;
  void drawRect(platform::ui::GraphicsContext& ctx, const platform::ui::Rect& rect) override;

 private:
  void hideNow(bool animated);
  std::shared_ptr<platform::ui::View> box_;
  std::shared_ptr<platform::ui::ActivityIndicator> spinner_;
  std::shared_ptr<platform::ui::Label> label_, details_;
  platform::ui::ViewPtr custom_;
  platform::ui::TimerPtr hideTimer_;
  bool hiding_ = false;
};

}  // namespace zv
