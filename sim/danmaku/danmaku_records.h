#pragma once
// Record texts as the danmaku servers write them, built from JSON: "type" first, then the
// fields in order; an object becomes a nested record, an array of objects a list.

#include <string>

#include "platform/base/settings.h"

namespace sim {

// Appends key@=escaped(value)/ for one field.
void appendRecord(std::string& out, const std::string& key, const std::string& value);
// {"type": "...", "fields": {...}} or a flat object whose first key is "type".
std::string encodeMessage(const std::string& type, const platform::Json& fields);
// The text of one field value: strings as they are, numbers as decimal text, objects as a
// nested record text, arrays as a list of escaped record texts each ended by "/"; the objects of
// generated_text.h as the text they make.
std::string fieldText(const platform::Json& value);
std::string escapeValue(const std::string& value);
// A server frame (type 690 by default) around a record text; `withNul` false omits the NUL.
std::string serverFrame(const std::string& payload, int type = 690, bool withNul = true);

}  // namespace sim
