#pragma once
// The base of the assistant's gift panes: one table of gift messages laid out as rich text,
// each row with the gift's icon at its right edge. Rows are laid out once when they enter and
// again only when the width changes. The subclasses decide what enters and when it is drawn.

#include <memory>
#include <string>
#include <vector>

#include "danmaku/core/zv_danmu_model.h"
#include "danmaku/richtext/zv_core_text_data.h"
#include "danmaku/richtext/zv_frame_parser_config.h"
#include "platform/ui/table_view.h"

// The assistant's lists: white, with single-line separators.
void zvStyleAssistantTable(platform::ui::TableView& table);

class zvBaseGiftView : public platform::ui::View,
                       public platform::ui::TableDataSource,
                       public platform::ui::TableDelegate {
  PLATFORM_CLASS(zvBaseGiftView, View)
 public:
  static constexpr const char* kCellIdentifier = "zvGiftViewCell";

  explicit zvBaseGiftView(platform::ui::Rect frame = {});
  ~zvBaseGiftView() override;

  std::shared_ptr<platform::ui::TableView> tableView;
  // In step: entry i of arrayGift is the layout of entry i of arrayGiftModel.
  std::vector<ZVDanMuModelPtr> arrayGiftModel;
  std::vector<ZVCoreTextDataPtr> arrayGift;
  bool hasNewMessage = false;
  double cellTextVerticalMargin = 8.0;
  double danmakuFontSize = 14.0;
  std::string danmakuDefaultColorString = "333333";
  double lastWidth = 0;
  // The rows' separator inset (the table has none of its own).
  platform::ui::Insets separatorInset{0, 0, 0, 0};

  // Made on first use; its width follows the table (minus the icon's room) on every access.
  ZVFrameParserConfig& frameParserConfig();

  virtual void initTableViewStyle();
  virtual void refreshGiftTable(const ZVDanMuModelPtr& model) { (void)model; }
  virtual void reloadGiftTable() {}

  void layoutSubviews() override;

  int numberOfRows(platform::ui::TableView&, int section) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;

 protected:
  ZVCoreTextDataPtr layoutGift(const ZVDanMuModel& model);
  // Runs the work on the main thread (at once when there) while the pane lives.
  void onMain(std::function<void(zvBaseGiftView&)> work);
  // A weak handle that ends with the pane, for callbacks of timers and queues.
  std::weak_ptr<zvBaseGiftView*> lifeToken() const { return alive_; }
  // The pane under its life token, for links that must end with it (delegates held weakly).
  std::shared_ptr<zvBaseGiftView> aliveSelf() { return {alive_, this}; }

 private:
  void initViews();

  // The pane makes its table before anyone holds it; the table's weak links alias this token.
  std::shared_ptr<zvBaseGiftView*> alive_ = std::make_shared<zvBaseGiftView*>(this);
  std::shared_ptr<ZVFrameParserConfig> frameParserConfig_;
};
