#pragma once
// A list of rows in sections on a scroll view: a data source gives counts and cells, a
// delegate heights and selection; only the rows in view have cells, reused by identifier.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/reuse_pool.h"
#include "platform/ui/scroll_view.h"

namespace platform::ui {

struct IndexPath {
  int section = 0;
  int row = 0;  // the item, in collection views
  bool operator==(const IndexPath&) const = default;
  auto operator<=>(const IndexPath&) const = default;
};

class TableView;

enum class CellAccessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class CellSelectionStyle { None, Blue, Gray, Default };
enum class CellStyle { Default, Value1, Value2, Subtitle };

class TableViewCell : public View {
  PLATFORM_CLASS(TableViewCell, View)
 public:
  explicit TableViewCell(CellStyle style = CellStyle::Default, std::string reuseIdentifier = {});

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  View* contentView() const { return contentView_.get(); }
  Label* textLabel();
  Label* detailTextLabel();
  ImageView* imageView();
  CellAccessory accessoryType = CellAccessory::None;
  ViewPtr accessoryView;
  CellSelectionStyle selectionStyle = CellSelectionStyle::Default;
  Insets separatorInset{0, 15, 0, 0};
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated = false);
  virtual void prepareForReuse() {}

  void layoutSubviews() override;
  // The accessory of its type, drawn in the space kept for it (an accessory view draws itself).
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;
  void touchesBegan(const Touches& t) override;
  void touchesEnded(const Touches& t) override;
  void touchesCancelled(const Touches& t) override;

  // Set by the table while the cell is shown.
  TableView* tableView() const { return table_; }
  IndexPath indexPath() const { return indexPath_; }

 private:
  friend class TableView;
  CellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_, detailLabel_;
  std::shared_ptr<ImageView> imageView_;
  bool selected_ = false, highlighted_ = false;
  TableView* table_ = nullptr;
  IndexPath indexPath_;
};
using TableViewCellPtr = std::shared_ptr<TableViewCell>;

class TableDataSource {
 public:
  virtual ~TableDataSource() = default;
  virtual int numberOfSections(TableView&) { return 1; }
  virtual int numberOfRows(TableView&, int section) = 0;
  virtual TableViewCellPtr cellForRow(TableView&, IndexPath ip) = 0;
  virtual std::optional<std::string> titleForHeader(TableView&, int) { return std::nullopt; }
  // The titles of the index down the table's side (none: no index), and the section that the
  // title at that place of the index leads to.
  virtual std::vector<std::string> sectionIndexTitles(TableView&) { return {}; }
  virtual int sectionForSectionIndexTitle(TableView&, const std::string&, int index) { return index; }
};

// The chevron that tells a row opens a screen, drawn with its tip `right` points from the left
// and centred on `midY`: table cells draw it as their accessory, other rows show a RowArrowView.
void drawRowArrow(GraphicsContext& ctx, double right, double midY);

// The row chevron as a view of its own, for rows that are not table cells (it takes no touches;
// the row under it does).
class RowArrowView : public View {
  PLATFORM_CLASS(RowArrowView, View)
 public:
  static constexpr double kWidth = 10, kHeight = 15;
  explicit RowArrowView(Rect frame = Rect(0, 0, kWidth, kHeight));
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;
};

// The index down a table's right side: one entry per title; a touch on an entry, or a finger
// sliding over them, makes the table jump to its section.
class TableSectionIndex : public View {
  PLATFORM_CLASS(TableSectionIndex, View)
 public:
  static constexpr double kWidth = 16, kEntryHeight = 14;
  explicit TableSectionIndex(TableView& table);
  void setTitles(const std::vector<std::string>& titles, Color color);
  const std::vector<std::string>& titles() const { return titles_; }
  // The entry under a point of this view (nothing outside the entries).
  std::optional<int> entryAt(Point p) const;

  void touchesBegan(const Touches& t) override;
  void touchesMoved(const Touches& t) override;

 private:
  void touchAt(const Touches& t);
  TableView* table_;
  std::vector<std::string> titles_;
  std::optional<int> last_;
};

class TableDelegate : public ScrollViewDelegate {
 public:
  // nullopt: the table's own height.
  virtual std::optional<double> heightForRow(TableView&, IndexPath) { return std::nullopt; }
  virtual std::optional<double> heightForHeader(TableView&, int) { return std::nullopt; }
  virtual std::optional<double> heightForFooter(TableView&, int) { return std::nullopt; }
  virtual ViewPtr viewForHeader(TableView&, int) { return nullptr; }
  virtual ViewPtr viewForFooter(TableView&, int) { return nullptr; }
  virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
  virtual bool shouldHighlightRow(TableView&, IndexPath) { return true; }
  virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath ip) { return ip; }
  virtual void didSelectRow(TableView&, IndexPath) {}
  virtual void didDeselectRow(TableView&, IndexPath) {}
};

enum class TableStyle { Plain, Grouped };
enum class ScrollPosition { None, Top, Middle, Bottom };
enum class SeparatorStyle { None, SingleLine };

class TableView : public ScrollView {
  PLATFORM_CLASS(TableView, ScrollView)
 public:
  explicit TableView(Rect frame = {}, TableStyle style = TableStyle::Plain);

  void setDataSource(std::weak_ptr<TableDataSource> ds) { dataSource_ = std::move(ds); }
  void setTableDelegate(std::weak_ptr<TableDelegate> d);
  std::shared_ptr<TableDataSource> dataSource() const { return dataSource_.lock(); }
  std::shared_ptr<TableDelegate> tableDelegate() const { return delegate_.lock(); }

  TableStyle style() const { return style_; }
  double rowHeight = 44;
  double sectionHeaderHeight = 0, sectionFooterHeight = 0;
  SeparatorStyle separatorStyle = SeparatorStyle::SingleLine;
  Color separatorColor = Color::white(0.85);
  bool allowsSelection = true;
  Color sectionIndexColor = Color::rgb255(0, 122, 255);
  void setTableHeaderView(ViewPtr v);
  void setTableFooterView(ViewPtr v);
  View* tableHeaderView() const { return header_.get(); }
  View* tableFooterView() const { return footer_.get(); }

  // Reuse: registered factories make a cell when the queue has none.
  void registerCell(const std::string& identifier, std::function<TableViewCellPtr()> factory);
  TableViewCellPtr dequeueReusableCell(const std::string& identifier);

  // Asks the data source and delegate again and lays the rows in view out.
  void reloadData();
  void beginUpdates() {}
  void endUpdates() { reloadData(); }
  void reloadRows(const std::vector<IndexPath>&) { reloadData(); }
  void insertRows(const std::vector<IndexPath>&) { reloadData(); }
  void deleteRows(const std::vector<IndexPath>&) { reloadData(); }

  int numberOfSections() const { return static_cast<int>(sections_.size()); }
  int numberOfRows(int section) const;
  Rect rectForRow(IndexPath ip) const;
  std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
  TableViewCellPtr cellForRow(IndexPath ip) const;
  std::vector<TableViewCellPtr> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;

  void scrollToRow(IndexPath ip, ScrollPosition position, bool animated);
  // The section index as the data source gave it at the last reload (nullptr without titles).
  TableSectionIndex* sectionIndex() const { return sectionIndexTitles_.empty() ? nullptr : index_.get(); }
  const std::vector<std::string>& sectionIndexTitles() const { return sectionIndexTitles_; }
  // The user chose the index entry: the section the data source names for it comes to the top
  // (as far as the content allows).
  void jumpToSectionIndex(int entry);
  // Header, rows and footer of the section.
  Rect rectForSection(int section) const;
  void selectRow(std::optional<IndexPath> ip, bool animated, ScrollPosition position = ScrollPosition::None);
  void deselectRow(IndexPath ip, bool animated);
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  // A tap on a row as the user makes it (delegate asked, selection, didSelect).
  void tapRow(IndexPath ip);

  void layoutSubviews() override;

 protected:
  void contentOffsetChanged() override { layoutVisibleRows(); }
  void boundsSizeChanged(Size) override { layoutVisibleRows(); }

 private:
  struct Section {
    double headerY = 0, headerH = 0, footerH = 0;
    std::vector<double> rowY, rowH;
    ViewPtr headerView, footerView;
  };
  void layoutVisibleRows();
  TableStyle style_;
  std::weak_ptr<TableDataSource> dataSource_;
  std::weak_ptr<TableDelegate> delegate_;
  std::vector<Section> sections_;
  std::map<IndexPath, TableViewCellPtr> visible_;
  detail::ReusePool<TableViewCell> pool_;
  ViewPtr header_, footer_;
  std::shared_ptr<TableSectionIndex> index_;
  std::vector<std::string> sectionIndexTitles_;
  std::optional<IndexPath> selected_;
  bool loaded_ = false, laying_ = false;
};

}  // namespace platform::ui
