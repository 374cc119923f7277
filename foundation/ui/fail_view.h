#pragma once
// Placeholders that cover a list or a container: the loading-failure view (tag 20001) with a
// retry button that calls back its delegate, and the no-data views (tag 20002).

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/view.h"

namespace zv {

inline constexpr int64_t kFailViewTag = 20001;
inline constexpr int64_t kNoDataViewTag = 20002;

// The retry callback. The button is connected only when the delegate answers reqAagin.
class ZVFailViewDelegate {
 public:
  virtual ~ZVFailViewDelegate() = default;
  virtual bool answersReqAagin() const { return false; }
  virtual void reqAagin(platform::ui::Button* sender) { (void)sender; }
};

// Show: adds the failure view, or re-frames the present one, and brings it to the front (at
// the horizontal content offset of a scroll view, y 0); hide: removes it. The delegate is
// held weakly.
void showFailView(platform::ui::View& view, bool show, const std::shared_ptr<ZVFailViewDelegate>& delegate);
// Type 0 picture only; 1 to 9 picture and text (see the table in the implementation); others
// neither. Nothing happens when a no-data view is already present.
void showNoDataViewType(platform::ui::View& view, bool show, int type);
void showNoDataView(platform::ui::View& view, bool show);
// A text-only no-data view that follows its host's size.
void showNoDataViewTips(platform::ui::View& view, bool show, const std::string& tips);

}  // namespace zv
