#pragma once
// Run-time class tests by name, so a lower layer can ask whether a view or a screen is of a
// class it cannot include. Every class states itself once with PLATFORM_CLASS(Name, Base).

#include <string_view>

namespace platform::ui {

class Object {
 public:
  virtual ~Object() = default;
  virtual const char* className() const { return "Object"; }
  // True for the named class and every class it derives from.
  virtual bool isKindOf(std::string_view name) const { return name == "Object"; }
  // True only for the exact class.
  bool isMemberOf(std::string_view name) const { return name == className(); }
};

}  // namespace platform::ui

#define PLATFORM_CLASS(Name, Base)                                                   \
 public:                                                                             \
  static constexpr std::string_view kClassName = #Name;                              \
  const char* className() const override { return #Name; }                           \
  bool isKindOf(std::string_view name) const override {                              \
    return name == #Name || Base::isKindOf(name);                                    \
  }                                                                                  \
                                                                                     \
 public:
