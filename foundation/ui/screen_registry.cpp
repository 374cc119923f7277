/*
 * Maps class names to factories in one process-wide instance; make calls the stored factory on
 * each request and returns null for an unknown name.
 */
#include "foundation/ui/screen_registry.h"

ZVScreenRegistry& ZVScreenRegistry::shared() {
  static ZVScreenRegistry r;
  return r;
}

// An empty name or an empty factory is ignored; registering a name again replaces its factory.
void ZVScreenRegistry::registerScreen(const std::string& className, Factory factory) {
  if (!className.empty() && factory) factories_[className] = std::move(factory);
}

bool ZVScreenRegistry::contains(const std::string& className) const { return factories_.count(className) > 0; }

std::shared_ptr<platform::ui::ViewController> ZVScreenRegistry::make(const std::string& className) const {
  auto it = factories_.find(className);
  return it == factories_.end() ? nullptr : it->second();
}

// Names come out sorted, in the map's key order.
std::vector<std::string> ZVScreenRegistry::names() const {
  std::vector<std::string> out;
  for (auto& [n, f] : factories_) out.push_back(n);
  return out;
}
