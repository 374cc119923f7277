#pragma once
// Internal: the queue of cells that left the screen, by reuse identifier, and the factories
// registered for identifiers; shared by table and collection views.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui::detail {

template <class Cell>
class ReusePool {
 public:
  using Factory = std::function<std::shared_ptr<Cell>()>;
  void registerFactory(const std::string& identifier, Factory f) { factories_[identifier] = std::move(f); }

  // A queued cell (prepared for reuse), else a new one from the factory, else null.
  std::shared_ptr<Cell> dequeue(const std::string& identifier) {
    auto& q = queue_[identifier];
    if (!q.empty()) {
      auto cell = q.back();
      q.pop_back();
      cell->prepareForReuse();
      return cell;
    }
    auto it = factories_.find(identifier);
    return it == factories_.end() ? nullptr : it->second();
  }

  void enqueue(const std::shared_ptr<Cell>& cell) {
    cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty()) queue_[cell->reuseIdentifier()].push_back(cell);
  }

  // Keeps the shown cells whose keys are still wanted and queues the others.
  template <class Key>
  void retain(std::map<Key, std::shared_ptr<Cell>>& shown, const std::vector<Key>& wanted,
              const std::function<void(Cell&)>& detach) {
    std::map<Key, std::shared_ptr<Cell>> keep;
    for (auto& [key, cell] : shown) {
      if (std::find(wanted.begin(), wanted.end(), key) != wanted.end()) {
        keep[key] = cell;
      } else {
        detach(*cell);
        enqueue(cell);
      }
    }
    shown = std::move(keep);
  }

 private:
  std::map<std::string, std::vector<std::shared_ptr<Cell>>> queue_;
  std::map<std::string, Factory> factories_;
};

}  // namespace platform::ui::detail
