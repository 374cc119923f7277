/*
 * Turns JSON into danmaku record text and wraps it in server frames. encodeMessage writes "type"
 * first and skips any "type" key among the fields. fieldText flattens values: objects recurse
 * through appendRecord and array entries through escapeValue, so a nested value is escaped once
 * for each level it sits in.
 */
#include "sim/danmaku/danmaku_records.h"

#include <cstdint>

#include "sim/danmaku/generated_text.h"

namespace sim {

std::string escapeValue(const std::string& value) {
  std::string out;
  out.reserve(value.size() + 8);
  // Escaping keeps a value's own '@' and '/' apart from the record's markers, so "a/b@c" becomes
  // "a@Sb@Ac".
  for (char c : value) {
    if (c == '@')
      out += "@A";
    else if (c == '/')
      out += "@S";
    else
      out += c;
  }
  return out;
}

void appendRecord(std::string& out, const std::string& key, const std::string& value) {
  out += key;
  out += "@=";
  out += escapeValue(value);
  out += '/';
}

std::string fieldText(const platform::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number() || value.is_boolean()) return value.dump();
  if (auto generated = generatedFieldText(value)) return *generated;
  if (value.is_object()) {
    std::string nested;
    for (auto it = value.begin(); it != value.end(); ++it) appendRecord(nested, it.key(), fieldText(it.value()));
    return nested;
  }
  if (value.is_array()) {
    std::string list;
    for (const auto& entry : value) {
      list += escapeValue(fieldText(entry));
      list += '/';
    }
    return list;
  }
  return {};
}

std::string encodeMessage(const std::string& type, const platform::Json& fields) {
  std::string out;
  appendRecord(out, "type", type);
  if (fields.is_object())
    for (auto it = fields.begin(); it != fields.end(); ++it)
      if (it.key() != "type") appendRecord(out, it.key(), fieldText(it.value()));
  return out;
}

std::string serverFrame(const std::string& payload, int type, bool withNul) {
  // The length covers the second length word, the type word, the payload and the optional NUL. A
  // 10-byte payload gives 19, written twice little-endian, followed by the type in its low 16
  // bits.
  uint32_t length = static_cast<uint32_t>(payload.size() + (withNul ? 9 : 8));
  std::string frame;
  frame.reserve(length + 4);
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) frame += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  put32(length);
  put32(length);
  put32(static_cast<uint32_t>(type) & 0xffff);
  frame += payload;
  if (withNul) frame += '\0';
  return frame;
}

}  // namespace sim
