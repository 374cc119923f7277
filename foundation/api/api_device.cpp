#include "foundation/api/api_config.h"

// TEMPORARY until the device identity lands.
std::string ZVAPIConfig::deviceIdentifier() { return "00000000000000000000000000000000"; }
