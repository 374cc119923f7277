#pragma once
// The fixed registry of screens that can be pushed by class name: the application registers
// its screens once at start-up; a name that is not registered is never instantiated.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

class ZVScreenRegistry {
 public:
  using Factory = std::function<std::shared_ptr<platform::ui::ViewController>()>;
  static ZVScreenRegistry& shared();

  void registerScreen(const std::string& className, Factory factory);
  bool contains(const std::string& className) const;
  // A new screen of the class, or null for a name that is not registered.
  std::shared_ptr<platform::ui::ViewController> make(const std::string& className) const;
  std::vector<std::string> names() const;
  void resetForTests() { factories_.clear(); }

 private:
  std::map<std::string, Factory> factories_;
};
