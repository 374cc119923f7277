#pragma once
// The lottery settings record and what is stored of a lottery per account: the keys formed
// with the signed-in user's uid, the record's defaults, and the small readings the screens
// share.

#include <cstdint>
#include <string>

#include "foundation/api/neighbour_models.h"
#include "platform/base/value.h"
#include "platform/ui/attributed_text.h"

namespace zvlottery {

// Prefix + the session user's uid.
std::string storeKey(const char* prefix);
std::string sessionToken();

// The record of a first set-up at `now` (seconds since 1970), in local time: from today 05:00
// (00:00 before five, and whenever 05:00 would not be before the end) to now without its
// seconds; 晶豆 "100", 金贝 "0.1", both conditions on, no repeat, no message, way "0".
platform::Json defaultRecord(double now);
// The stored record (a copy), else the defaults at the wall-clock now.
platform::Json storedOrDefaultRecord();
// Wall-clock now in whole seconds.
int64_t nowSeconds();

// Readings of a record field.
int64_t seconds(const platform::Json& record, const char* key);
bool flag(const platform::Json& record, const char* key);
std::string text(const platform::Json& record, const char* key);

// A text whose characters from `from` on (a character index) take the second font and colour.
platform::ui::AttributedText splitStyled(const std::string& text, size_t from, const platform::ui::Font& headFont,
                                         platform::ui::Color head, const platform::ui::Font& tailFont,
                                         platform::ui::Color tail);
// The text in one font and colour, with the first match of each word in `accent`.
platform::ui::AttributedText accented(const std::string& text, const platform::ui::Font& font,
                                      platform::ui::Color color, std::initializer_list<const char*> words,
                                      platform::ui::Color accent);

}  // namespace zvlottery
