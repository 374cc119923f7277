#pragma once
// Version texts compared the way people read them: dot-separated numbers, component by
// component ("1.10" after "1.9", "2.1.3" after "2.1"); a missing component counts as 0 and a
// component reads its leading digits.

#include <string_view>

namespace zv::account {

// Negative, zero or positive as a is older than, the same as, or newer than b.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace zv::account
