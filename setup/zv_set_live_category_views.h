/*
 * Declares the picker's views: one cell type each for the left table, the right table and the
 * popup list, plus the right table's section header and the popup itself. The view models in
 * zv_set_live_category_models dequeue the cells by their kClassName and configure them row by row.
 * The right and popup cells keep the chosen state their last configure call worked out, readable
 * through chosen().
 */
#pragma once
// The category picker's cells, its right-column header and the sub-category popup.

#include <memory>
#include <string>

#include "platform/base/value.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

// References and shared_ptr parameters need only these forward declarations, so this header does
// not include the models header.
class ZVSetLiveLeftCellModel;
class ZVSetLiveCategoryRightViewModel;
class ZVThirdLiveCategoryViewModel;

class ZVSetLiveCategoryLeftTableCell : public platform::ui::TableViewCell {
  PLATFORM_CLASS(ZVSetLiveCategoryLeftTableCell, TableViewCell)
 public:
  ZVSetLiveCategoryLeftTableCell();
  std::shared_ptr<platform::ui::Label> titleLab;
  void configureWithModel(const ZVSetLiveLeftCellModel& model);
  // Overridden so the background follows selection, repainting whenever the table selects or
  // deselects the row.
  void setSelected(bool selected, bool animated = false) override;
  void layoutSubviews() override;
};

class ZVSetLiveCategoryRightTableCell : public platform::ui::TableViewCell {
  PLATFORM_CLASS(ZVSetLiveCategoryRightTableCell, TableViewCell)
 public:
  ZVSetLiveCategoryRightTableCell();
  std::shared_ptr<platform::ui::ImageView> chooseIgv;
  void congfigureWithDic(const platform::Json& dic, platform::ui::IndexPath indexPath,
                         platform::ui::IndexPath selectIndexPath, const ZVSetLiveCategoryRightViewModel& viewModel);
  // Reports the state set by the last congfigureWithDic; it is false until that call.
  bool chosen() const { return chosen_; }
  void layoutSubviews() override;

 private:
  bool chosen_ = false;
};

class ZVSetLiveCategoryHeaderView : public platform::ui::View {
  PLATFORM_CLASS(ZVSetLiveCategoryHeaderView, View)
 public:
  explicit ZVSetLiveCategoryHeaderView(platform::ui::Rect frame);
  std::shared_ptr<platform::ui::Label> titlelab;
  void configureWithTitle(const std::string& title);
};

class ZVThirdLiveCategoryCell : public platform::ui::TableViewCell {
  PLATFORM_CLASS(ZVThirdLiveCategoryCell, TableViewCell)
 public:
  ZVThirdLiveCategoryCell();
  std::shared_ptr<platform::ui::Label> titleLab;
  std::shared_ptr<platform::ui::ImageView> selectIgv;
  void configureWithDic(const platform::Json& dic);
  // Reports the state set by the last configureWithDic, which compares the row's name with the
  // room's.
  bool chosen() const { return chosen_; }
  void layoutSubviews() override;

 private:
  bool chosen_ = false;
};

class ZVThirdLiveCategoryView : public platform::ui::View {
  PLATFORM_CLASS(ZVThirdLiveCategoryView, View)
 public:
  explicit ZVThirdLiveCategoryView(platform::ui::Rect frame);
  // tableView and closeButton are created with empty frames and positioned by layoutSubviews.
  std::shared_ptr<platform::ui::TableView> tableView;
  std::shared_ptr<platform::ui::Button> closeButton;
  void bindWithViewModel(const std::shared_ptr<ZVThirdLiveCategoryViewModel>& viewModel);
  void reloadData();
  // Wired to closeButton's touch; it hides the popup and nothing more.
  void disMissClick();
  void layoutSubviews() override;
};
