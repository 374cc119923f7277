#pragma once
// Feedback on any view, found again by fixed tags: the request spinner (10000), success (10001)
// and failure or text (10002) message overlays, the lottery drawing overlay (10001) and the
// content-loading overlay (20003).

#include <string>

#include "platform/ui/view.h"

namespace zv {

inline constexpr int64_t kProgressSpinnerTag = 10000;
inline constexpr int64_t kSuccessHudTag = 10001;
inline constexpr int64_t kFailureHudTag = 10002;
inline constexpr int64_t kLoadingHudTag = 20003;

// The spinner with "请稍等".
void showProgress(platform::ui::View& view, bool show);
// YES: adds a dimmed spinner with the text unless one is already in the hierarchy; NO: removes
// it at once.
void showProgress(platform::ui::View& view, bool show, const std::string& text);
// Replaces the success overlay; it hides itself after 3.0 s for texts longer than 20
// characters, else 2.0 s.
void showSuccessHUD(platform::ui::View& view, const std::string& text);
// The same on tag 10002 with the failure picture; an empty text shows "网络异常".
void showFailureHUD(platform::ui::View& view, const std::string& text);
// Replaces the failure or text overlay with the text alone, hidden after 1.5 s.
void showTextHUD(platform::ui::View& view, const std::string& text);
// The lottery drawing overlay over the view's bounds, animating while shown.
void showChoujiangProgress(platform::ui::View& view, bool show);

// The content-loading overlay over the visible area (scroll views: at the content offset).
void showLoadingHud(platform::ui::View& view, bool show);
void showGifHudview(platform::ui::View& view, bool show);

// Seconds a message overlay stays for a text.
double messageHudDelay(const std::string& text);

}  // namespace zv
