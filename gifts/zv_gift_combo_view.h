#pragma once
// One combo banner: the sender's avatar and name, "送出 <gift>", the gift icon and the count
// drawn with digit pictures. It slides in, counts (the count shrinks into place on each hit),
// stays `stayDelay` + 0.5 s after its last hit, then slides up and fades out. Main thread only;
// its two timers hold it weakly.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/runtime.h"
#include "platform/ui/view.h"

class zvGiftComboView : public platform::ui::View {
  PLATFORM_CLASS(zvGiftComboView, View)
 public:
  static constexpr double kWidth = 240, kHeight = 40, kShortBackgroundWidth = 202;
  static constexpr double kEntrySeconds = 0.3, kIconFlightSeconds = 0.15, kComboSeconds = 0.5, kExitSeconds = 0.3;
  static constexpr double kExtraStaySeconds = 0.5, kDefaultStaySeconds = 3.0;

  // 240 × 40 at the origin.
  explicit zvGiftComboView(platform::ui::Point origin = {});
  ~zvGiftComboView() override;

  const std::string& senderName() const { return senderName_; }
  void setSenderName(const std::string& name);
  const std::string& giftName() const { return giftName_; }
  void setGiftName(const std::string& name);
  const std::string& senderIconUrl() const { return senderIconUrl_; }
  void setSenderIconUrl(const std::string& url);
  const std::string& giftIcon() const { return giftIcon_; }
  void setGiftIcon(const std::string& url);
  const std::string& jiahuIcon() const { return jiahuIcon_; }
  void setJiahuIcon(const std::string& name);
  const std::string& giftBackground() const { return giftBackground_; }
  void setGiftBackground(const std::string& name);
  bool isShort() const { return isShort_; }
  void setIsShort(bool isShort);
  double stayDelay() const { return stayDelay_; }
  void setStayDelay(double seconds);  // 0 stores the default 3 s
  // Called when the banner times out; dropped uncalled when the banner leaves its list.
  std::function<void()> timeoutBlock;

  void insertCombo(int hits);
  void updateCombo(int hits);
  void remove();
  void onDelayRemove();
  // "live_combo_0" to "live_combo_9"; null for any other number.
  static platform::ui::ImagePtr imageWithNumber(int digit);

  // Subviews, for the list and for tests.
  const std::shared_ptr<platform::ui::ImageView>& imgGiftBackground() const { return imgGiftBackground_; }
  const std::shared_ptr<platform::ui::ImageView>& imgSender() const { return imgSender_; }
  const std::shared_ptr<platform::ui::Label>& labelSenderName() const { return labelSenderName_; }
  const std::shared_ptr<platform::ui::Label>& labelGiftInfo() const { return labelGiftInfo_; }
  const std::shared_ptr<platform::ui::ImageView>& imgGift() const { return imgGift_; }
  const std::shared_ptr<platform::ui::ImageView>& imgVX() const { return imgVX_; }
  const std::vector<std::shared_ptr<platform::ui::ImageView>>& imgViewArray() const { return imgViewArray_; }
  const std::vector<platform::ui::ImagePtr>& imgArray() const { return imgArray_; }
  bool hasPendingCombo() const { return delayComboTimer_ && delayComboTimer_->isValid(); }
  bool hasPendingRemove() const { return delayRemoveTimer_ && delayRemoveTimer_->isValid(); }
  void onTap() {}

  void willMoveToSuperview(platform::ui::View* newSuperview) override;

 private:
  void buildDigits(int hits);
  void comboAnimation();
  void cancelTimer(platform::ui::TimerPtr& timer);
  std::weak_ptr<zvGiftComboView> weakSelf();

  std::string senderName_, giftName_, senderIconUrl_, giftIcon_, jiahuIcon_, giftBackground_;
  bool isShort_ = false;
  double stayDelay_ = kDefaultStaySeconds;
  std::vector<platform::ui::ImagePtr> imgArray_;
  std::vector<std::shared_ptr<platform::ui::ImageView>> imgViewArray_;
  platform::ui::TimerPtr delayComboTimer_, delayRemoveTimer_;
  std::shared_ptr<platform::ui::ImageView> imgGiftBackground_, imgSender_, imgGift_, imgVX_;
  std::shared_ptr<platform::ui::Label> labelSenderName_, labelGiftInfo_;
};
