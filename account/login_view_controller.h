#pragma once
// The login screen: the initial screen of the storyboard "Main". For now it shows its title
// and nothing else.

#include "foundation/ui/base_view_controller.h"

class zvLoginViewController : public ZVBaseViewController {
  PLATFORM_CLASS(zvLoginViewController, ZVBaseViewController)
 public:
  void viewDidLoad() override;
};
