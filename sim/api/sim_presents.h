#pragma once
// The presents pages of the simulated platform: "api/applivecompanion/getDetailView" (the
// transaction record) and "…/getRankView" (the givers' ranking), opened by a web view with a
// POST of "token=…&clientindex=1". Unsigned; they check the method, the content type and the
// token.

#include <string>

namespace zvsim {

bool isPresentsPagePath(const std::string& path);

}  // namespace zvsim
