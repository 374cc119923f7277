#include "foundation/shell/intro_video_view_controller.h"

#include <sys/stat.h>

#include <utility>

#include "foundation/shell/app_delegate.h"
#include "foundation/shell/storyboard.h"
#include "platform/dispatch/queue.h"
#include "platform/store/directories.h"
#include "platform/store/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"

using namespace platform::ui;
using platform::services::MoviePlayer;

std::shared_ptr<ZVIntroVideoViewController> ZVIntroVideoViewController::fromNib() {
  return std::make_shared<ZVIntroVideoViewController>();
}

void ZVIntroVideoViewController::loadView() {
  const Rect bounds = Screen::main().bounds();
  auto root = std::make_shared<View>(bounds);
  auto button = Button::make(Rect(bounds.size.width / 2 - 80, bounds.size.height - 110, 160, 44));
  button->setTitle(std::string("进入直播伴侣"));
  button->setTitleColor(Color::white());
  button->setAutoresizingMask(autoresizing::FlexibleLeftMargin | autoresizing::FlexibleRightMargin |
                              autoresizing::FlexibleTopMargin);
  root->addSubview(button);
  setView(root);
  button->setIdentifier("btn");
  btn = button;
  auto self = std::static_pointer_cast<ZVIntroVideoViewController>(shared_from_this());
  button->addTarget<ZVIntroVideoViewController>(self, TouchUpInside,
                                                [](ZVIntroVideoViewController& vc, Control&) { vc.btnClick(); });
}

void ZVIntroVideoViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  std::weak_ptr<ZVIntroVideoViewController> weak =
      std::static_pointer_cast<ZVIntroVideoViewController>(shared_from_this());
  // Owned like the base's observers, so one removeObserver ends them all.
  platform::NotificationCenter::defaultCenter().addObserver(
      std::static_pointer_cast<ViewController>(shared_from_this()), kZVApplicationDidBecomeActiveNotification,
      [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->becomeActive();
      });
  view()->setBackgroundColor(Color::black());
  if (auto button = btn.lock()) {
    button->setCornerRadius(22.0);
    button->setMasksToBounds(true);
    button->setBorderColor(Color::white());
    button->setBorderWidth(1.0);
  }
}

void ZVIntroVideoViewController::viewDidAppear(bool animated) {
  ZVBaseViewController::viewDidAppear(animated);
  Application::shared().setStatusBarHidden(true);
  if (player) {
    player->play();
    return;
  }
  if (std::exchange(moviePending_, true)) return;
  // The movie's open (it loads FFmpeg and reads the file, on a worker) starts only once this
  // screen is shown, so the screen never waits for it and what it costs never counts in the
  // first screen. The work of the turn that shows it is queued by now, or is as the run loop
  // starts: what the launch queued, the first-screen announcement, a window's first frame (due
  // at once). A task queued from the first of these hops goes behind all of them.
  std::weak_ptr<ZVIntroVideoViewController> weak =
      std::static_pointer_cast<ZVIntroVideoViewController>(shared_from_this());
  platform::dispatch::mainQueue().async([weak] {
    platform::dispatch::mainQueue().async([weak] {
      auto self = weak.lock();
      if (!self || !std::exchange(self->moviePending_, false)) return;
      self->initPlayer();
      self->player->play();
    });
  });
}

namespace {

// The movie the build drew; a bundle's own "movie.mp4" where the build's is missing.
std::string introMoviePath() {
  struct stat st;
  if (::stat(ZV_INTRO_MOVIE, &st) == 0 && S_ISREG(st.st_mode)) return ZV_INTRO_MOVIE;
  return platform::Bundle::resourcePath("movie.mp4").value_or("movie.mp4");
}

}  // namespace

void ZVIntroVideoViewController::initPlayer() {
  player = std::make_shared<MoviePlayer>(introMoviePath());
  player->controlStyle = MoviePlayer::ControlStyle::None;
  player->shouldAutoplay = false;
  player->repeatMode = MoviePlayer::RepeatMode::One;
  player->fullscreen = false;
  player->scalingMode = MoviePlayer::ScalingMode::AspectFit;
  playerView = player->view();
  playerView->setFrame(view()->bounds());
  playerView->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  view()->insertSubview(playerView, 0);
}

bool ZVIntroVideoViewController::movieLoading() const {
  if (moviePending_) return true;
  if (!player) return false;
  if (player->isOpening()) return true;
  return player->isLoaded() && player->playbackState() == MoviePlayer::PlaybackState::Playing &&
         player->framesShown() == 0;
}

void ZVIntroVideoViewController::becomeActive() {
  if (player) player->play();
}

void ZVIntroVideoViewController::btnClick() {
  moviePending_ = false;
  if (player) player->stop();
  if (playerView) playerView->removeFromSuperview();
  platform::NotificationCenter::defaultCenter().removeObserver(static_cast<ViewController*>(this));
  Application::shared().setStatusBarHidden(false);
  auto delegate = ZVAppDelegate::shared();
  if (delegate && delegate->window)
    delegate->window->setRootViewController(ZVStoryboard::instantiateInitialViewController(kZVMainStoryboard));
}
