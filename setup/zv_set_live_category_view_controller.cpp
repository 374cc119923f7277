/*
 * Runs the three-level category picker. loadView lays out a header showing the current choice and
 * an explanation, with a fixed-width left table and a right table below it. viewDidLoad binds
 * these to their view models, builds the hidden popup and requests the columns. A left tap shows
 * the column's cached second level or fetches it. A right tap asks for that category's third
 * level, then either opens the popup or completes with the second level alone, and a popup tap
 * completes with both levels. Completion saves to the room when needSetCategory is set, then
 * updates the header, calls categoryBlock and pops the screen.
 */
#include "setup/zv_set_live_category_view_controller.h"

#include "foundation/ui/received_label.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "platform/ui/navigation_controller.h"
#include "setup/setup_request.h"

using namespace platform::ui;
using platform::Json;

namespace {

Color hex(const char* c) { return zv::colorWithHexString(c); }
std::string text(const Json& dic, const char* key) { return platform::stringValue(platform::member(dic, key)); }
// A category's name from the platform's list, made ready to show before anyone holds it.
zv::received::Text name(const Json& dic, const char* key) {
  return zv::received::decoded(text(dic, key), zv::received::Field::Name);
}

constexpr double kLeftWidth = 110;

}  // namespace

ZVSetLiveCategoryViewController::ZVSetLiveCategoryViewController(bool needSet, std::string secondId,
                                                                 std::string secondName, std::string thirdId,
                                                                 std::string thirdName, ZVCategoryBlock cellSelect)
    : needSetCategory(needSet), categoryBlock(std::move(cellSelect)) {
  using zv::received::Field;
  // categoryLab is still null at this point, so this call only stores the ids and names;
  // viewDidLoad repeats it once the label exists.
  refreshCategoryLabWithSecondId(secondId, zv::received::shown(secondName, Field::Name), thirdId,
                                 zv::received::shown(thirdName, Field::Name));
}

// Frames come from the root's bounds at this moment, and the autoresizing masks keep them in step
// afterwards. The top 90 points hold the two labels; below them the left table is kLeftWidth wide
// and the right table takes the rest of the width.
void ZVSetLiveCategoryViewController::loadView() {
  ViewController::loadView();
  View& root = *view();
  const double width = root.bounds().width();
  const double height = root.bounds().height();

  auto top = std::make_shared<View>(Rect(0, 0, width, 90));
  top->setBackgroundColor(Color::white());
  top->setAutoresizingMask(autoresizing::FlexibleWidth);
  root.addSubview(top);
  categoryLab = std::make_shared<Label>(Rect(15, 8, width - 30, 24));
  categoryLab->setFont(Font::boldSystem(16));
  categoryLab->setTextColor(hex("ff7700"));
  categoryLab->setAutoresizingMask(autoresizing::FlexibleWidth);
  top->addSubview(categoryLab);
  discriptionLab = std::make_shared<Label>(Rect(15, 34, width - 30, 50));
  discriptionLab->setFont(Font::system(12));
  discriptionLab->setTextColor(hex("999999"));
  discriptionLab->setAutoresizingMask(autoresizing::FlexibleWidth);
  top->addSubview(discriptionLab);

  leftTable = std::make_shared<TableView>(Rect(0, 90, kLeftWidth, height - 90), TableStyle::Plain);
  leftTable->setAutoresizingMask(autoresizing::FlexibleHeight);
  root.addSubview(leftTable);
  rightTable = std::make_shared<TableView>(Rect(kLeftWidth, 90, width - kLeftWidth, height - 90), TableStyle::Plain);
  rightTable->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  rightTable->setBackgroundColor(Color::white());
  root.addSubview(rightTable);
}

void ZVSetLiveCategoryViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("直播分类");
  dataController = std::make_shared<ZVSetLiveCategoryDataController>();
  discriptionLab->setNumberOfLines(0);
  discriptionLab->setText(kExplanation);
  // Repeats the constructor's refresh now that the label exists, so the stored names appear on
  // screen.
  refreshCategoryLabWithSecondId(secondCateId, secondCateName, thirdCateId, thirdCateName);

  // Each block holds the controller weakly and does nothing once it is gone, so the view models
  // the controller owns do not keep it alive.
  std::weak_ptr<ZVSetLiveCategoryViewController> weak = selfAs<ZVSetLiveCategoryViewController>();
  leftViewModel = std::make_shared<ZVSetLiveCategoryLeftViewModel>([weak](IndexPath ip) {
    if (auto s = weak.lock()) s->leftSelected(ip);
  });
  leftTable->setDataSource(std::static_pointer_cast<TableDataSource>(leftViewModel));
  leftTable->setTableDelegate(std::static_pointer_cast<TableDelegate>(leftViewModel));
  leftTable->rowHeight = 56;
  leftTable->setBackgroundColor(hex("eeeeee"));
  leftTable->setTableFooterView(std::make_shared<View>(Rect()));

  rightViewModel = std::make_shared<ZVSetLiveCategoryRightViewModel>([weak](IndexPath ip) {
    if (auto s = weak.lock()) s->rightSelected(ip);
  });
  rightViewModel->controller = weak;
  rightTable->setDataSource(std::static_pointer_cast<TableDataSource>(rightViewModel));
  rightTable->setTableDelegate(std::static_pointer_cast<TableDelegate>(rightViewModel));
  rightTable->rowHeight = 48;
  rightTable->sectionHeaderHeight = 26;
  rightTable->setTableFooterView(std::make_shared<View>(Rect()));

  thirdViewModel = std::make_shared<ZVThirdLiveCategoryViewModel>([weak](IndexPath ip) {
    if (auto s = weak.lock()) s->thirdSelected(ip);
  });
  const Rect b = view()->bounds();
  // The popup sits over both tables, below the 90-point header, inset 10 points at the sides and
  // bottom. It stays hidden until a category with sub-categories is tapped.
  thirdCategoryView = std::make_shared<ZVThirdLiveCategoryView>(Rect(10, 90, b.width() - 20, b.height() - 90 - 10));
  thirdCategoryView->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  thirdCategoryView->bindWithViewModel(thirdViewModel);
  thirdCategoryView->setHidden(true);
  view()->addSubview(thirdCategoryView);

  loadColumns();
}

void ZVSetLiveCategoryViewController::loadColumns() {
  zv::showProgress(*view(), true);
  auto self = selfAs<ZVSetLiveCategoryViewController>();
  // The completion captures self strongly, so the controller stays alive until the column list
  // answers.
  dataController->getAllLiveCategory([self](bool ok, const std::string& msg, const ZVAPIData& data) {
    zv::showProgress(*self->view(), false);
    if (!ok) {
      self->toast(msg);
      return;
    }
    // A missing body binds as an empty Json, which objectsOf turns into no columns.
    self->leftViewModel->bindWithData(data.json() ? *data.json() : Json());
    // Sizes the right cache to the same columns, which also clears any second levels cached
    // before.
    self->rightViewModel->bindLeftCellModels(self->leftViewModel->cellModels);
    self->leftTable->reloadData();
    // With at least one column, the first one is selected both on screen and in the models, which
    // starts its second-level request. With no columns the right table stays empty.
    if (!self->leftViewModel->cellModels.empty()) {
      const IndexPath first{0, 0};
      self->leftTable->selectRow(first, false, ScrollPosition::Top);
      self->leftSelected(first);
    }
  });
}

void ZVSetLiveCategoryViewController::leftSelected(IndexPath ip) {
  rightViewModel->leftSelectIndexPath = ip;
  // The selection is recorded first so selectedList answers for the new column. A non-empty cached
  // list is shown without a request, while an empty one, whether never fetched or fetched empty,
  // is requested again.
  if (!rightViewModel->selectedList().empty()) {
    rightTable->reloadData();
    return;
  }
  // The column shown before must not stay visible under the new selection.
  rightTable->reloadData();
  // at() throws when the tapped row is past the columns.
  const auto& column = *leftViewModel->cellModels.at(static_cast<size_t>(ip.row));
  dataController->getRightTableData(
      column.cate_id, column.short_name,
      zvsetup::answerTo<ZVSetLiveCategoryViewController>(
          selfAs<ZVSetLiveCategoryViewController>(), [ip](ZVSetLiveCategoryViewController& s, const ZVAPIData& data) {
            // Filed under the column it was asked for, even if another is selected now.
            auto selected = s.rightViewModel->leftSelectIndexPath;
            // Points the selection at the requested column just long enough for bindRightTableData
            // to store the list there. For example, if column 2 is tapped and then column 3 before
            // column 2 answers, column 2's list fills slot 2 and column 3 stays selected.
            s.rightViewModel->leftSelectIndexPath = ip;
            s.rightViewModel->bindRightTableData(data.json() ? *data.json() : Json());
            s.rightViewModel->leftSelectIndexPath = selected;
            s.rightTable->reloadData();
          }));
}

void ZVSetLiveCategoryViewController::rightSelected(IndexPath ip) {
  // The table's own highlight is cleared; the chosen mark comes from selectIndexPath and
  // selectLeftIndexPath instead.
  rightTable->deselectRow(ip, true);
  const auto& list = rightViewModel->selectedList();
  // Ignores a tap on a row the current list does not have.
  if (static_cast<size_t>(ip.row) >= list.size()) return;
  rightViewModel->selectIndexPath = ip;
  // Records the column this tap happened in, so the mark shows only while that column is shown.
  rightViewModel->selectLeftIndexPath = rightViewModel->leftSelectIndexPath;
  rightTable->reloadData();
  // Copied by value because the answer arrives later, and by then the cached list may have been
  // replaced.
  const Json item = list[static_cast<size_t>(ip.row)];
  dataController->getThirdLiveCategory(
      text(item, "tag_id"),
      zvsetup::answerTo<ZVSetLiveCategoryViewController>(
          selfAs<ZVSetLiveCategoryViewController>(), [item](ZVSetLiveCategoryViewController& s, const ZVAPIData& data) {
            const Json* list = data.json();
            // A missing, non-array or empty answer means the category has no third level, so the
            // choice completes with empty third values.
            if (!list || !list->is_array() || list->empty()) {
              s.selectSecondId(text(item, "tag_id"), name(item, "tag_name"), "", {});
              return;
            }
            s.thirdViewModel->bindThirdCategoryData(*list);
            s.thirdCategoryView->reloadData();
            s.thirdCategoryView->setHidden(false);
          }));
}

void ZVSetLiveCategoryViewController::thirdSelected(IndexPath ip) {
  thirdCategoryView->tableView->deselectRow(ip, true);
  if (static_cast<size_t>(ip.row) >= thirdViewModel->cellModels.size()) return;
  // The second level must be a row of the selected column's list; a stale index completes nothing.
  const auto& list = rightViewModel->selectedList();
  const int row = rightViewModel->selectIndexPath.row;
  if (row < 0 || static_cast<size_t>(row) >= list.size()) return;
  const Json& second = list[static_cast<size_t>(row)];
  const Json& third = thirdViewModel->cellModels[static_cast<size_t>(ip.row)];
  // The third level uses the keys id and name, unlike the second level's tag_id and tag_name.
  selectSecondId(text(second, "tag_id"), name(second, "tag_name"), text(third, "id"), name(third, "name"));
}

void ZVSetLiveCategoryViewController::selectSecondId(const std::string& secondId, const zv::received::Text& secondName,
                                                     const std::string& thirdId, const zv::received::Text& thirdName) {
  // Without needSetCategory the choice is only reported: the header is updated, the popup hidden,
  // the block called and the screen popped.
  if (!needSetCategory) {
    refreshCategoryLabWithSecondId(secondId, secondName, thirdId, thirdName);
    thirdCategoryView->setHidden(true);
    finish(secondId, secondName, thirdId, thirdName);
    return;
  }
  zv::showProgress(*view(), true);
  std::weak_ptr<ZVSetLiveCategoryViewController> weak = selfAs<ZVSetLiveCategoryViewController>();
  // An absent third level is sent as "0", while the block and header still receive the empty third
  // id.
  dataController->setLiveCategory(
      secondId, thirdId.empty() ? "0" : thirdId,
      [weak, secondId, secondName, thirdId, thirdName](bool ok, const std::string& msg, const ZVAPIData&) {
        // If the screen is gone when the answer arrives, nothing below runs.
        auto s = weak.lock();
        if (!s) return;
        zv::showProgress(*s->view(), false);
        // The popup closes on both outcomes; on failure the picker stays open and shows the
        // server's message.
        s->thirdCategoryView->setHidden(true);
        if (!ok) {
          s->toast(msg);
          return;
        }
        s->toast("房间信息修改成功，更新会有1~2分钟延迟");
        s->refreshCategoryLabWithSecondId(secondId, secondName, thirdId, thirdName);
        s->finish(secondId, secondName, thirdId, thirdName);
      });
}

void ZVSetLiveCategoryViewController::finish(const std::string& secondId, const zv::received::Text& secondName,
                                             const std::string& thirdId, const zv::received::Text& thirdName) {
  // Keeps the controller alive until the block and the pop have both finished.
  auto keep = selfAs<ZVSetLiveCategoryViewController>();
  // The block runs before the pop, while the picker is still on the navigation stack.
  if (categoryBlock) categoryBlock(secondId, secondName, thirdId, thirdName);
  if (auto nav = navigationController()) nav->popViewController(true);
}

void ZVSetLiveCategoryViewController::refreshCategoryLabWithSecondId(const std::string& secondId,
                                                                     const zv::received::Text& secondName,
                                                                     const std::string& thirdId,
                                                                     const zv::received::Text& thirdName) {
  // Only non-empty ids overwrite the stored level; the label below is drawn from the arguments,
  // not from the stored fields.
  if (!secondId.empty()) {
    secondCateId = secondId;
    secondCateName = secondName;
  }
  if (!thirdId.empty()) {
    thirdCateId = thirdId;
    thirdCateName = thirdName;
  }
  // Before loadView the label is null, so only the fields change.
  if (!categoryLab) return;
  // An empty second name shows the prompt to pick a category; otherwise the two names are joined
  // with "-".
  if (secondName.empty()) {
    categoryLab->setText("请选择一个直播分类");
  } else {
    zv::setReceivedText(*categoryLab, zv::received::joined(secondName, "-", thirdName));
  }
}

void ZVSetLiveCategoryViewController::toast(const std::string& message) { zv::showTextHUD(*view(), message); }
