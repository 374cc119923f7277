#pragma once
// "直播分类": the live category in up to three levels: a column on the left, its categories on
// the right and, when the category has them, sub-categories in a popup. Every completed choice
// goes to the caller's block, saved to the room first when asked, and the picker closes.

#include <functional>
#include <memory>
#include <string>

#include "foundation/strings/zv_received_text.h"
#include "foundation/ui/base_view_controller.h"
#include "platform/base/value.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "setup/zv_set_live_category_models.h"
#include "setup/zv_set_live_category_views.h"

// (second id, second name, third id, third name); the third values are empty without a third level.
// The names come as shown (decoded, bounded, one line); the ids as the platform sent them.
using ZVCategoryBlock = std::function<void(const std::string&, const zv::received::Text&, const std::string&,
                                           const zv::received::Text&)>;

class ZVSetLiveCategoryViewController : public ZVBaseViewController {
  PLATFORM_CLASS(ZVSetLiveCategoryViewController, ZVBaseViewController)
 public:
  static constexpr const char* kExplanation =
      "注意选择适合自己的分类， 直播过程中若发现标签和直播内容不相符的情况，管理员会调整您房间的分类 。";

  // The current names are the room's, as its answer was shown.
  ZVSetLiveCategoryViewController(bool needSetCategory, std::string secondCateId, std::string secondCateName,
                                  std::string thirdCateId, std::string thirdCateName, ZVCategoryBlock cellSelect);

  bool needSetCategory = false;
  std::string secondCateId, thirdCateId;
  zv::received::Text secondCateName, thirdCateName;
  ZVCategoryBlock categoryBlock;

  std::shared_ptr<platform::ui::Label> categoryLab;
  std::shared_ptr<platform::ui::Label> discriptionLab;
  std::shared_ptr<platform::ui::TableView> leftTable, rightTable;
  std::shared_ptr<ZVThirdLiveCategoryView> thirdCategoryView;
  std::shared_ptr<ZVSetLiveCategoryDataController> dataController;
  std::shared_ptr<ZVSetLiveCategoryLeftViewModel> leftViewModel;
  std::shared_ptr<ZVSetLiveCategoryRightViewModel> rightViewModel;
  std::shared_ptr<ZVThirdLiveCategoryViewModel> thirdViewModel;

  void loadView() override;
  void viewDidLoad() override;

  void selectSecondId(const std::string& secondId, const zv::received::Text& secondName, const std::string& thirdId,
                      const zv::received::Text& thirdName);
  void refreshCategoryLabWithSecondId(const std::string& secondId, const zv::received::Text& secondName,
                                      const std::string& thirdId, const zv::received::Text& thirdName);

 private:
  void loadColumns();
  void leftSelected(platform::ui::IndexPath ip);
  void rightSelected(platform::ui::IndexPath ip);
  void thirdSelected(platform::ui::IndexPath ip);
  void finish(const std::string& secondId, const zv::received::Text& secondName, const std::string& thirdId,
              const zv::received::Text& thirdName);
  void toast(const std::string& text);
};
