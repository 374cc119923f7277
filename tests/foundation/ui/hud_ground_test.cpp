// Message overlays read on any ground: over a black screen as over a white one, their box
// stands out and covers what lies under its text (chips of a panel), above every view of its host.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "foundation/ui/progress.h"
#include "foundation/ui/progress_hud.h"
#include "kit_fixture.h"

namespace {

using namespace platform::ui;
using namespace zv;

double luminance(const Color& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }
// How far a colour drawn over the ground stands out from the ground.
double contrast(const Color& c, const Color& ground) {
  const double g = luminance(ground);
  return std::abs(g * (1 - c.a) + luminance(c) * c.a - g);
}

class HudGroundTest : public KitTest {};

TEST_F(HudGroundTest, TextOverlayStandsOutOnEveryGroundAboveEveryViewOfItsHost) {
  struct Case {
    const char* name;
    Color ground;
  };
  for (const Case& c : {Case{"black", Color(0, 0, 0, 1)}, Case{"white", Color::white()},
                        Case{"dark grey", Color(0.13, 0.13, 0.13, 1)}}) {
    SCOPED_TRACE(c.name);
    auto host = std::make_shared<View>(Rect(0, 0, 375, 667));
    host->setBackgroundColor(c.ground);
    h.window()->addSubview(host);
    auto chips = std::make_shared<View>(Rect(0, 300, 375, 80));
    chips->setBackgroundColor(Color::white());
    host->addSubview(chips);
    showTextHUD(*host, "暂无可用线路");
    auto* hud = dynamic_cast<ProgressHud*>(host->viewWithTag(kFailureHudTag));
    ASSERT_TRUE(hud);
    EXPECT_EQ(host->subviews().back().get(), hud);
    const View& box = *hud->subviews().front();
    EXPECT_GE(box.backgroundColor().a, 0.9) << "what lies under the text shows through";
    const double fill = contrast(box.backgroundColor(), c.ground);
    const double rim = box.borderWidth() > 0 ? contrast(box.borderColor(), c.ground) : 0;
    EXPECT_GE(std::max(fill, rim), 0.3) << "the box cannot be told from its ground";
    h.step(ProgressHud::kFadeSeconds);
    h.snapshot(std::string("hud_on_") + (c.name[0] == 'b' ? "black" : c.name[0] == 'w' ? "white" : "grey"));
    host->removeFromSuperview();
  }
}

}  // namespace
