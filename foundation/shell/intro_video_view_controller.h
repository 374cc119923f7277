#pragma once
// The intro screen of the first launch of each application version: the movie the build drew
// (else the bundle's "movie.mp4") loops behind one button, portrait only, without status bar; the button leads to
// the login screen (the initial screen of "Main"). The screen shows at once; the movie follows once
// its file is open.

#include <memory>

#include "foundation/ui/base_view_controller.h"
#include "platform/services/movie_player.h"
#include "platform/ui/button.h"

class ZVIntroVideoViewController : public ZVBaseViewController {
  PLATFORM_CLASS(ZVIntroVideoViewController, ZVBaseViewController)
 public:
  // The screen of the nib "guideViewController": its view holds the button `btn`, wired to
  // btnClick().
  static std::shared_ptr<ZVIntroVideoViewController> fromNib();

  std::weak_ptr<platform::ui::Button> btn;
  std::shared_ptr<platform::services::MoviePlayer> player;
  // The player's picture area, below the button while the movie plays.
  platform::ui::ViewPtr playerView;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void initPlayer();
  void becomeActive();
  void btnClick();
  // Whether the movie is still to show its first picture (its file opening, or about to be):
  // until then the screen is black behind its button. A movie that cannot play is not loading.
  bool movieLoading() const;

  bool prefersStatusBarHidden() const override { return true; }
  bool shouldAutorotate() const override { return false; }
  unsigned supportedInterfaceOrientations() const override { return platform::ui::orientation_mask::Portrait; }

 private:
  bool moviePending_ = false;  // the player is made once the screen has been shown
};
