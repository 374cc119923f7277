/*
 * Provides the value conversions behind the model field setters and the loop that maps a JSON
 * object into a fresh model. The loop stops at the first field that cannot convert.
 */
#include "foundation/api/json_model.h"

std::optional<std::string> zvTextFromJson(const platform::Json& value, bool* ok) {
  *ok = true;
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return std::string(value.get<bool>() ? "1" : "0");
  if (value.is_number()) return ZVNumber::fromJson(value)->stringValue();
  if (value.is_null()) return std::nullopt;
  *ok = false;
  return std::nullopt;
}

std::optional<ZVNumber> zvNumberFromJson(const platform::Json& value, bool* ok) {
  *ok = true;
  if (value.is_null()) return std::nullopt;
  if (auto number = ZVNumber::fromJson(value)) return number;
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // Text of only spaces, tabs, CR or LF counts as absent with ok true. "12" parses, while "abc"
    // falls through and sets ok to false.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
    if (auto number = ZVNumber::fromText(text)) return number;
  }
  *ok = false;
  return std::nullopt;
}

ZVModelPtr ZVModelClass::map(const platform::Json& object, std::string* error) const {
  if (!object.is_object()) {
    if (error) *error = name + ": not a JSON object";
    return nullptr;
  }
  ZVModelPtr model = make();
  for (const auto& field : fields) {
    auto it = object.find(field.key);
    // Absent or null keys are skipped, leaving the field empty. The first failing field returns
    // nullptr with "Class.key: reason", and the partly filled model is dropped.
    if (it == object.end() || it->is_null()) continue;
    std::string why;
    if (!field.assign(*model, *it, &why)) {
      if (error) *error = name + "." + field.key + ": " + why;
      return nullptr;
    }
  }
  return model;
}
