/*
 * Declares the flow-layout collection view, its reusable cell, and the data source and delegate
 * interfaces it calls. The view holds the data source and the delegate as weak pointers and locks
 * them on each use. Cells are made by the data source, usually through registerCell and
 * dequeueReusableCell, and the view points each cell back at itself while the cell is visible.
 */
#pragma once
// A grid of items in sections on a scroll view, laid out in lines like a flow: item size,
// spacing and section insets, with optional per-item sizes from the delegate.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/reuse_pool.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"

namespace platform::ui {

class CollectionView;

// A cell in a CollectionView. It forwards taps to its collection, which it knows only while it is
// shown.
class CollectionViewCell : public View {
  PLATFORM_CLASS(CollectionViewCell, View)
 public:
  explicit CollectionViewCell(Rect frame = {}, std::string reuseIdentifier = {});
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  View* contentView() const { return contentView_.get(); }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s) { selected_ = s; setNeedsDisplay(); }
  virtual void prepareForReuse() {}
  void touchesEnded(const Touches& t) override;
  CollectionView* collectionView() const { return collection_; }
  IndexPath indexPath() const { return indexPath_; }

 private:
  // CollectionView sets collection_ and indexPath_ directly while it places cells.
  friend class CollectionView;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  bool selected_ = false;
  // Non-owning. Set by layoutVisibleItems and cleared when the cell goes back to the pool.
  CollectionView* collection_ = nullptr;
  IndexPath indexPath_;
};
using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

class CollectionDataSource {
 public:
  virtual ~CollectionDataSource() = default;
  // Defaults to one section. Negative results are treated as zero.
  virtual int numberOfSections(CollectionView&) { return 1; }
  virtual int numberOfItems(CollectionView&, int section) = 0;
  virtual CollectionViewCellPtr cellForItem(CollectionView&, IndexPath ip) = 0;
};

class CollectionDelegate : public ScrollViewDelegate {
 public:
  // nullopt means the item uses the layout's itemSize.
  virtual std::optional<Size> sizeForItem(CollectionView&, IndexPath) { return std::nullopt; }
  virtual void didSelectItem(CollectionView&, IndexPath) {}
  virtual void didDeselectItem(CollectionView&, IndexPath) {}
};

enum class ScrollDirection { Vertical, Horizontal };

// Lines run across the scrolling axis, so for a vertical layout they are rows. minimumLineSpacing
// separates lines and minimumInteritemSpacing separates items within a line.
struct FlowLayout {
  Size itemSize{50, 50};
  double minimumLineSpacing = 10;
  double minimumInteritemSpacing = 10;
  Insets sectionInset;
  ScrollDirection scrollDirection = ScrollDirection::Vertical;
};

class CollectionView : public ScrollView {
  PLATFORM_CLASS(CollectionView, ScrollView)
 public:
  explicit CollectionView(Rect frame = {}, FlowLayout layout = {});

  // Edits through this reference do not reload; setLayout does.
  FlowLayout& layout() { return layout_; }
  void setLayout(const FlowLayout& l) { layout_ = l; reloadData(); }
  // Setting the data source does not reload; the next reloadData or first layout reads it.
  void setDataSource(std::weak_ptr<CollectionDataSource> ds) { dataSource_ = std::move(ds); }
  void setCollectionDelegate(std::weak_ptr<CollectionDelegate> d);
  std::shared_ptr<CollectionDataSource> dataSource() const { return dataSource_.lock(); }
  std::shared_ptr<CollectionDelegate> collectionDelegate() const { return delegate_.lock(); }

  void registerCell(const std::string& identifier, std::function<CollectionViewCellPtr()> factory);
  CollectionViewCellPtr dequeueReusableCell(const std::string& identifier);

  void reloadData();
  // Counts cached sections, so it is 0 until reloadData has run.
  int numberOfSections() const { return static_cast<int>(frames_.size()); }
  int numberOfItems(int section) const;
  Rect frameForItem(IndexPath ip) const;
  CollectionViewCellPtr cellForItem(IndexPath ip) const;
  std::vector<CollectionViewCellPtr> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleItems() const;
  void scrollToItem(IndexPath ip, ScrollPosition position, bool animated);
  void selectItem(std::optional<IndexPath> ip);
  std::optional<IndexPath> selectedItem() const { return selected_; }
  bool allowsSelection = true;
  void tapItem(IndexPath ip);

  void layoutSubviews() override;

 protected:
  // Each scroll updates which cells exist.
  void contentOffsetChanged() override { layoutVisibleItems(); }

 private:
  void layoutVisibleItems();
  FlowLayout layout_;
  std::weak_ptr<CollectionDataSource> dataSource_;
  std::weak_ptr<CollectionDelegate> delegate_;
  // Item frames in content coordinates, indexed by section and then by row.
  std::vector<std::vector<Rect>> frames_;
  // The cells now on screen, keyed by index path. visibleCells and indexPathsForVisibleItems
  // return them in this map's key order.
  std::map<IndexPath, CollectionViewCellPtr> visible_;
  detail::ReusePool<CollectionViewCell> pool_;
  std::optional<IndexPath> selected_;
  // loaded_ is set once reloadData has run. laying_ is true during layoutVisibleItems to block
  // nested passes.
  bool loaded_ = false, laying_ = false;
};

}  // namespace platform::ui
