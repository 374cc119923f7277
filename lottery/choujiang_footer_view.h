#pragma once
// The last row of the lottery run screen: title line, time line, the one action button, a
// message line and the list of winners' names. The layout is fixed once, at creation, from
// the screen width then; the list takes the width afresh at each refresh.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

class choujiangFooterView : public platform::ui::View {
  PLATFORM_CLASS(choujiangFooterView, View)
 public:
  explicit choujiangFooterView(platform::ui::Rect frame);

  std::shared_ptr<platform::ui::Label> titleLab, timeLab, msgLab;
  std::shared_ptr<platform::ui::Button> choujiangBtn;
  std::shared_ptr<platform::ui::ScrollView> scrollView;

  // Newest first.
  void refreshZhongjiangList(const std::vector<std::string>& names);
};
