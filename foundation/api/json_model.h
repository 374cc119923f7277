#pragma once
// The JSON-to-model mapper. A model declares its fields once (key = field name, no key
// mapping); mapping a JSON object fills them by these rules:
//   - an absent key or a JSON null leaves the field empty; undeclared keys are ignored;
//   - text field: a string as is, a number as its decimal text, a boolean as "1"/"0";
//   - shown text field (a name, a title, a notice): read as a text field, then through the
//     received-text intake (references decoded, bounded, one line) and stored as its Text, so
//     no screen ever holds the raw answer;
//   - id field (a room number, an account name): read as a text field and kept as given for
//     sending back, shown only through the intake;
//   - number field: a number, a boolean (1/0), or a text holding a decimal number (blank
//     text leaves the field empty);
//   - URL field: a string;
//   - dictionary / array field: a JSON object / array, kept as given (key order too);
//   - model-array field: an array whose elements are objects, each mapped in order.
// Any other value fails the whole mapping: no partly filled model comes out.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/api/number.h"
#include "foundation/strings/zv_received_text.h"
#include "platform/base/settings.h"

class ZVJSONModel;
using ZVModelPtr = std::shared_ptr<ZVJSONModel>;

template <class M>
using ZVModelArray = std::vector<std::shared_ptr<M>>;

enum class ZVFieldKind { Text, Number, URL, Dictionary, Array, ModelArray };

struct ZVModelField {
  std::string key;
  ZVFieldKind kind;
  // Sets the field from a non-null JSON value; false (with *why) when it cannot convert.
  std::function<bool(ZVJSONModel&, const platform::Json&, std::string* why)> assign;
};

class ZVModelClass {
 public:
  std::string name;
  std::function<ZVModelPtr()> make;
  std::vector<ZVModelField> fields;

  // A new instance filled from the JSON object; nullptr with *error when object is not an
  // object or a value cannot be converted.
  ZVModelPtr map(const platform::Json& object, std::string* error = nullptr) const;
};

class ZVJSONModel {
 public:
  virtual ~ZVJSONModel() = default;
  virtual const ZVModelClass& modelClass() const = 0;
};

// Single conversions, shared by the field setters (exposed for tests and callers that read
// loose JSON).
std::optional<std::string> zvTextFromJson(const platform::Json& value, bool* ok);
std::optional<ZVNumber> zvNumberFromJson(const platform::Json& value, bool* ok);

// Builds a model class's field table from member pointers.
template <class M>
class ZVModelFields {
 public:
  explicit ZVModelFields(std::string name) {
    cls_.name = std::move(name);
    cls_.make = [] { return std::make_shared<M>(); };
  }

  ZVModelFields& text(const char* key, std::optional<std::string> M::*member) {
    return add(key, ZVFieldKind::Text, [member](ZVJSONModel& m, const platform::Json& v, std::string* why) {
      bool ok = false;
      auto text = zvTextFromJson(v, &ok);
      if (!ok) return fail(why, "text");
      static_cast<M&>(m).*member = std::move(text);
      return true;
    });
  }
  ZVModelFields& shown(const char* key, std::optional<zv::received::Text> M::*member, zv::received::Field field) {
    return add(key, ZVFieldKind::Text, [member, field](ZVJSONModel& m, const platform::Json& v, std::string* why) {
      bool ok = false;
      auto text = zvTextFromJson(v, &ok);
      if (!ok) return fail(why, "text");
      auto& stored = static_cast<M&>(m).*member;
      if (text) stored = zv::received::decoded(*text, field);
      else stored.reset();
      return true;
    });
  }
  ZVModelFields& id(const char* key, std::optional<zv::received::Id> M::*member) {
    return add(key, ZVFieldKind::Text, [member](ZVJSONModel& m, const platform::Json& v, std::string* why) {
      bool ok = false;
      auto text = zvTextFromJson(v, &ok);
      if (!ok) return fail(why, "text");
      auto& stored = static_cast<M&>(m).*member;
      if (text) stored = zv::received::Id(std::move(*text));
      else stored.reset();
      return true;
    });
  }
  ZVModelFields& url(const char* key, std::optional<std::string> M::*member) {
    return add(key, ZVFieldKind::URL, [member](ZVJSONModel& m, const platform::Json& v, std::string* why) {
      if (!v.is_string()) return fail(why, "URL");
      static_cast<M&>(m).*member = v.get<std::string>();
      return true;
    });
  }
  ZVModelFields& number(const char* key, std::optional<ZVNumber> M::*member) {
    return add(key, ZVFieldKind::Number, [member](ZVJSONModel& m, const platform::Json& v, std::string* why) {
      bool ok = false;
      auto number = zvNumberFromJson(v, &ok);
      if (!ok) return fail(why, "number");
      static_cast<M&>(m).*member = number;
      return true;
    });
  }
  ZVModelFields& dictionary(const char* key, std::optional<platform::Json> M::*member) {
    return add(key, ZVFieldKind::Dictionary, [member](ZVJSONModel& m, const platform::Json& v, std::string* why) {
      if (!v.is_object()) return fail(why, "dictionary");
      static_cast<M&>(m).*member = v;
      return true;
    });
  }
  ZVModelFields& array(const char* key, std::optional<platform::Json> M::*member) {
    return add(key, ZVFieldKind::Array, [member](ZVJSONModel& m, const platform::Json& v, std::string* why) {
      if (!v.is_array()) return fail(why, "array");
      static_cast<M&>(m).*member = v;
      return true;
    });
  }
  template <class Sub>
  ZVModelFields& models(const char* key, std::optional<ZVModelArray<Sub>> M::*member) {
    return add(key, ZVFieldKind::ModelArray, [member](ZVJSONModel& m, const platform::Json& v, std::string* why) {
      if (!v.is_array()) return fail(why, "array of models");
      ZVModelArray<Sub> list;
      for (const auto& element : v) {
        std::string inner;
        auto item = Sub::jsonModelClass().map(element, &inner);
        if (!item) return fail(why, inner.c_str());
        list.push_back(std::static_pointer_cast<Sub>(item));
      }
      static_cast<M&>(m).*member = std::move(list);
      return true;
    });
  }

  ZVModelClass build() { return std::move(cls_); }

 private:
  using Assign = std::function<bool(ZVJSONModel&, const platform::Json&, std::string*)>;
  ZVModelFields& add(const char* key, ZVFieldKind kind, Assign assign) {
    cls_.fields.push_back({key, kind, std::move(assign)});
    return *this;
  }
  static bool fail(std::string* why, const char* expected) {
    if (why) *why = std::string("expected ") + expected;
    return false;
  }
  ZVModelClass cls_;
};
