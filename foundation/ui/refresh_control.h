#pragma once
// The pull-to-refresh control for scroll views: the base component that follows the scroll
// view it is added to, the load-more footer ZVRefreshFooter with its offline guard, the
// animated footer, and the pull-down header with its animated variant.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

class ZVRefreshComponent : public platform::ui::View {
  PLATFORM_CLASS(ZVRefreshComponent, View)
 public:
  explicit ZVRefreshComponent(platform::ui::Rect frame = {});
  ~ZVRefreshComponent() override;

  // The scroll view it is attached to (added to as a subview).
  platform::ui::ScrollView* scrollView() const { return scrollView_; }

  std::function<void()> refreshingBlock;
  // The refreshing action, sent while the target lives.
  template <class T>
  void setRefreshingTarget(const std::shared_ptr<T>& target, std::function<void(T&, ZVRefreshComponent&)> action) {
    std::weak_ptr<T> weak = target;
    refreshingTarget_ = target;
    refreshingAction_ = [weak, action](ZVRefreshComponent& c) {
      if (auto t = weak.lock()) action(*t, c);
    };
  }

  platform::ui::Color textColor() const { return textColor_; }
  virtual void setTextColor(platform::ui::Color c) { textColor_ = c; }
  const platform::ui::Font& font() const { return font_; }
  virtual void setFont(const platform::ui::Font& f) { font_ = f; }

  void willMoveToSuperview(platform::ui::View* newSuperview) override;
  // A change of the scroll view's key ("contentOffset", and whatever observedKeys lists).
  virtual void observeValueForKeyPath(const std::string& keyPath) { (void)keyPath; }

 protected:
  virtual std::vector<std::string> observedKeys() const { return {"contentOffset"}; }
  // The refreshing block, then the target's action.
  void executeRefreshingCallback();

 private:
  platform::ui::ScrollView* scrollView_ = nullptr;
  std::weak_ptr<platform::ui::View> scrollViewKeep_;
  uint64_t observer_ = 0;
  std::weak_ptr<const void> refreshingTarget_;
  std::function<void(ZVRefreshComponent&)> refreshingAction_;
  platform::ui::Color textColor_ = platform::ui::Color::rgb255(100, 100, 100);
  platform::ui::Font font_ = platform::ui::Font::system(12);
};

enum ZVRefreshFooterState {
  ZVRefreshFooterStateIdle = 1,
  ZVRefreshFooterStateRefreshing = 2,
  ZVRefreshFooterStateNoMoreData = 3,
};

class ZVRefreshFooter : public ZVRefreshComponent {
  PLATFORM_CLASS(ZVRefreshFooter, ZVRefreshComponent)
 public:
  explicit ZVRefreshFooter(platform::ui::Rect frame = {});

  int state() const { return state_; }
  virtual void setState(int state);
  void beginRefreshing() { setState(ZVRefreshFooterStateRefreshing); }
  void endRefreshing() { setState(ZVRefreshFooterStateIdle); }
  bool isRefreshing() const { return state_ == ZVRefreshFooterStateRefreshing; }
  void noticeNoMoreData() { setState(ZVRefreshFooterStateNoMoreData); }
  void setTitle(const std::optional<std::string>& title, int state);

  platform::ui::Label* stateLabel();
  platform::ui::Label* noMoreLabel();
  platform::ui::Button* loadMoreButton();
  std::vector<std::function<void()>>& willExecuteBlocks() { return willExecuteBlocks_; }

  bool isStateHidden() const { return stateHidden_; }
  void setStateHidden(bool hidden);
  bool isAutomaticallyRefresh() const { return automaticallyRefresh_; }
  void setAutomaticallyRefresh(bool a) { automaticallyRefresh_ = a; }
  double appearencePercentTriggerAutoRefresh = 1.0;

  void setTextColor(platform::ui::Color c) override;
  void setFont(const platform::ui::Font& f) override;
  void setHidden(bool hidden) override;
  void willMoveToSuperview(platform::ui::View* newSuperview) override;
  void observeValueForKeyPath(const std::string& keyPath) override;
  void layoutSubviews() override;
  void drawRect(platform::ui::GraphicsContext& ctx, const platform::ui::Rect& rect) override;

  // The footer's y: the scroll view's content height.
  void adjustFrameWithContentSize();
  void adjustStateWithContentOffset();
  void buttonClick();

 protected:
  std::vector<std::string> observedKeys() const override { return {"contentOffset", "contentSize", "pan.state"}; }

 private:
  // Refused with a toast while offline.
  void guardedBegin();
  std::weak_ptr<platform::ui::Label> stateLabel_, noMoreLabel_;
  std::weak_ptr<platform::ui::Button> loadMoreButton_;
  std::vector<std::function<void()>> willExecuteBlocks_;
  int state_ = 0;
  bool stateHidden_ = false, automaticallyRefresh_ = true;
};

// The footer with a frame animation while refreshing.
class ZVRefreshGifFooter : public ZVRefreshFooter {
  PLATFORM_CLASS(ZVRefreshGifFooter, ZVRefreshFooter)
 public:
  explicit ZVRefreshGifFooter(platform::ui::Rect frame = {});
  void setImages(std::vector<platform::ui::ImagePtr> images, int state, double duration = 0);
  platform::ui::ImageView* gifView() const { return gif_.get(); }
  void setState(int state) override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::ImageView> gif_;
  std::map<int, std::vector<platform::ui::ImagePtr>> images_;
  std::map<int, double> durations_;
};

enum ZVRefreshHeaderState {
  ZVRefreshHeaderStateIdle = 1,
  ZVRefreshHeaderStatePulling = 2,
  ZVRefreshHeaderStateRefreshing = 3,
};

// The pull-down header: pulled past its height and let go, it refreshes with the content
// pushed down by its height until endRefreshing.
class ZVRefreshHeader : public ZVRefreshComponent {
  PLATFORM_CLASS(ZVRefreshHeader, ZVRefreshComponent)
 public:
  static constexpr double kHeight = 54;
  explicit ZVRefreshHeader(platform::ui::Rect frame = {});
  int state() const { return state_; }
  virtual void setState(int state);
  void beginRefreshing() { setState(ZVRefreshHeaderStateRefreshing); }
  void endRefreshing() { setState(ZVRefreshHeaderStateIdle); }
  bool isRefreshing() const { return state_ == ZVRefreshHeaderStateRefreshing; }
  void willMoveToSuperview(platform::ui::View* newSuperview) override;
  void observeValueForKeyPath(const std::string& keyPath) override;

 protected:
  std::vector<std::string> observedKeys() const override { return {"contentOffset", "pan.state"}; }

 private:
  int state_ = ZVRefreshHeaderStateIdle;
  double insetTopBeforeRefresh_ = 0;
};

class ZVRefreshGifHeader : public ZVRefreshHeader {
  PLATFORM_CLASS(ZVRefreshGifHeader, ZVRefreshHeader)
 public:
  explicit ZVRefreshGifHeader(platform::ui::Rect frame = {});
  void setImages(std::vector<platform::ui::ImagePtr> images, int state, double duration = 0);
  const std::vector<platform::ui::ImagePtr>& imagesForState(int state) const;
  platform::ui::ImageView* gifView() const { return gif_.get(); }
  void setState(int state) override;
  void layoutSubviews() override;

 private:
  void showImages();
  std::shared_ptr<platform::ui::ImageView> gif_;
  std::map<int, std::vector<platform::ui::ImagePtr>> images_;
  std::map<int, double> durations_;
};

namespace zv {
// The application's pictures for the animated header: idle "img_mj_stateIdle", pulling
// "img_mj_statePulling", refreshing "img_mj_stateRefreshing_01" to "_04".
void setRefreshHeaderZVGif(ZVRefreshGifHeader& header);
}  // namespace zv
