#pragma once
// The popup about a row's sender: who it is, and three actions (appoint or remove the room
// manager, hide or show the sender's chat, report the line). The view only shows and asks;
// its delegate, the list that opened it, does the work. zvDanmakuManageView is the plain
// popup of the assistant's panes; ZVPortraitLiveDanmakuManageView, the live screens' one,
// adds the avatar and a rich-text user line.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "danmaku/core/zv_danmu_model.h"
#include "danmaku/richtext/zv_frame_parser_config.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

class zvDanmakuManageViewDelegate {
 public:
  virtual ~zvDanmakuManageViewDelegate() = default;
  virtual ZVDanMuModelPtr danmuModelForSetupDanmakuManageView() = 0;
  virtual void setAdministrator() = 0;
  virtual void hideUser() = 0;
  virtual void reportIllegalDanmu() = 0;
  virtual void danmakuManageViewDismissCompleted() {}
};

class zvDanmakuManageView : public platform::ui::View {
  PLATFORM_CLASS(zvDanmakuManageView, View)
 public:
  static constexpr const char* kLayoutName = "zvDanmakuManageView";

  // The layout resource of that name ("zvDanmakuManageView" or
  // "ZVPortraitLiveDanmakuManageView"); null for any other name.
  static std::shared_ptr<zvDanmakuManageView> loadFromLayout(const std::string& name);

  explicit zvDanmakuManageView(platform::ui::FromNib);
  ~zvDanmakuManageView() override;
  void awakeFromNib() override;

  std::shared_ptr<platform::ui::Button> setAdministratorButton;
  std::shared_ptr<platform::ui::Button> hideUserButton;
  std::shared_ptr<platform::ui::Button> reportDanmakuButton;
  std::shared_ptr<platform::ui::Button> closeButton;
  std::weak_ptr<zvDanmakuManageViewDelegate> delegate;
  std::shared_ptr<platform::ui::Label> userNameLabel;
  std::shared_ptr<platform::ui::ImageView> userLevelImageView;
  // The badge's size: nothing until its picture arrives.
  platform::ui::LayoutConstraintPtr userLevelImageViewHeightConstraint;
  platform::ui::LayoutConstraintPtr userLevelImageViewWidthConstraint;

  // Showing the view first sets it up from the delegate's row.
  void setHidden(bool hidden) override;
  virtual void setupViewWithDanmuModel(const ZVDanMuModelPtr& model);
  virtual void setStyleForButton(platform::ui::Button& button);

  void setAdministratorButtonClicked(platform::ui::Control* sender);
  void hideUserButtonClicked(platform::ui::Control* sender);
  void reportDanmakuButtonClicked(platform::ui::Control* sender);
  void closeButtonClicked(platform::ui::Control* sender);
  // Closes the popup this view is the content of.
  void dismiss();

  void layoutSubviews() override;

 protected:
  // The layouts: the buttons and the close button of both popups, with the name row or not.
  zvDanmakuManageView(platform::ui::FromNib, platform::ui::Size size, bool nameRow);
  // The layout's constraints, added when the view is loaded.
  virtual void addLayoutConstraints();
  // Steps shared by both popups: the row's role from the registry (written back to the model),
  // the report button only for chat lines, and the two toggle titles. Returns isManager.
  bool setupRoleAndButtons(ZVDanMuModel& model);

 private:
  void loadLevelBadge(int64_t level);
  void wireButtons();
  // The name label as wide as its text, up to the room the layout leaves it.
  void fitUserNameLabel();
  platform::ui::LayoutConstraintPtr userNameLabelWidthConstraint_;
  uint64_t badgeLoad_ = 0;
};

class ZVPortraitLiveDanmakuManageView : public zvDanmakuManageView {
  PLATFORM_CLASS(ZVPortraitLiveDanmakuManageView, zvDanmakuManageView)
 public:
  static constexpr const char* kLayoutName = "ZVPortraitLiveDanmakuManageView";

  explicit ZVPortraitLiveDanmakuManageView(platform::ui::FromNib);
  ~ZVPortraitLiveDanmakuManageView() override;
  void awakeFromNib() override;

  std::shared_ptr<platform::ui::ImageView> avatarImageView;
  std::shared_ptr<platform::ui::View> userInfoView;
  // Made on first use: font 12, black text, the popup's width less 10.
  ZVFrameParserConfig& frameParserConfig();

  void setupViewWithDanmuModel(const ZVDanMuModelPtr& model) override;
  void setStyleForButton(platform::ui::Button& button) override;
  void setOtherStyleForSetAdministratorButton(bool isManager);
  void buttonBorderHighlighted(bool highlighted, platform::ui::Button& button);
  void buttonBorderHighlighted(platform::ui::Control* sender);
  void buttonBorderDisableHighlighted(platform::ui::Control* sender);

  void layoutSubviews() override;

 protected:
  void addLayoutConstraints() override;

 private:
  // Centres the user line in userInfoView, or tops it when it is higher.
  void placeUserLine(platform::ui::View& line);
  std::shared_ptr<ZVFrameParserConfig> frameParserConfig_;
  std::optional<platform::ui::Color> administratorNormalColor_;
  bool avatarLoading_ = false;
};
