/*
 * Backs the configuration's device identifier with ZVDeviceInfo's persistent device UUID.
 */
#include "foundation/api/api_config.h"
#include "foundation/app/zv_device_info.h"

std::string ZVAPIConfig::deviceIdentifier() { return ZVDeviceInfo::persistentDeviceUUID(); }
