#pragma once
// Stand-ins with the class names of the screens the navigation controller asks about: the
// least those screens offer it (their names, and the live screens' portrait answer).

#include "foundation/ui/base_view_controller.h"

class zvDanmakuAssistantViewController : public ZVBaseViewController {
  PLATFORM_CLASS(zvDanmakuAssistantViewController, ZVBaseViewController)
};

class BaseRecordViewController : public ZVBaseViewController {
  PLATFORM_CLASS(BaseRecordViewController, ZVBaseViewController)
 public:
  bool portrait = false;
  bool isPortrait() const override { return portrait; }
};

class zvLandscapeRecordViewController : public BaseRecordViewController {
  PLATFORM_CLASS(zvLandscapeRecordViewController, BaseRecordViewController)
};

class zvScreenViewController : public BaseRecordViewController {
  PLATFORM_CLASS(zvScreenViewController, BaseRecordViewController)
};

// A subclass counts as its base (kind-of tests).
class zvScreenViewControllerVariant : public zvScreenViewController {
  PLATFORM_CLASS(zvScreenViewControllerVariant, zvScreenViewController)
};
