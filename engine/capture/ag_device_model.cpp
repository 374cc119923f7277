/*
 * Turns a machine identifier into a readable device model name. The identifier comes from the
 * engine.machine setting when set, else from uname; deviceModelForMachine looks it up in a fixed
 * table and falls back to the identifier itself.
 */
#include <sys/utsname.h>

#include <string_view>
#include <utility>

#include "engine/capture/ag_simple_session.h"
#include "platform/base/settings.h"

namespace {

// Keys must match the machine string exactly, case included.
constexpr std::pair<std::string_view, std::string_view> kDeviceModels[] = {
    {"iPhone1,1", "iPhone 2G (A1203)"},
    {"iPhone1,2", "iPhone 3G (A1241/A1324)"},
    {"iPhone2,1", "iPhone 3GS (A1303/A1325)"},
    {"iPhone3,1", "iPhone 4 (A1332)"},
    {"iPhone3,2", "iPhone 4 (A1332)"},
    {"iPhone3,3", "iPhone 4 (A1349)"},
    {"iPhone4,1", "iPhone 4S (A1387/A1431)"},
    {"iPhone5,1", "iPhone 5 (A1428)"},
    {"iPhone5,2", "iPhone 5 (A1429/A1442)"},
    {"iPhone5,3", "iPhone 5c (A1456/A1532)"},
    {"iPhone5,4", "iPhone 5c (A1507/A1516/A1526/A1529)"},
    {"iPhone6,1", "iPhone 5s (A1453/A1533)"},
    {"iPhone6,2", "iPhone 5s (A1457/A1518/A1528/A1530)"},
    {"iPhone7,1", "iPhone 6 Plus (A1522/A1524)"},
    {"iPhone7,2", "iPhone 6 (A1549/A1586)"},
    {"iPhone8,1", "iPhone 6s (A1700)"},
    {"iPhone8,2", "iPhone 6s Plus (A1699)"},
    {"iPod1,1", "iPod Touch 1G (A1213)"},
    {"iPod2,1", "iPod Touch 2G (A1288)"},
    {"iPod3,1", "iPod Touch 3G (A1318)"},
    {"iPod4,1", "iPod Touch 4G (A1367)"},
    {"iPod5,1", "iPod Touch 5G (A1421/A1509)"},
    {"iPad1,1", "iPad 1G (A1219/A1337)"},
    {"iPad2,1", "iPad 2 (A1395)"},
    {"iPad2,2", "iPad 2 (A1396)"},
    {"iPad2,3", "iPad 2 (A1397)"},
    {"iPad2,4", "iPad 2 (A1395+New Chip)"},
    {"iPad2,5", "iPad Mini 1G (A1432)"},
    {"iPad2,6", "iPad Mini 1G (A1454)"},
    {"iPad2,7", "iPad Mini 1G (A1455)"},
    {"iPad3,1", "iPad 3 (A1416)"},
    {"iPad3,2", "iPad 3 (A1403)"},
    {"iPad3,3", "iPad 3 (A1430)"},
    {"iPad3,4", "iPad 4 (A1458)"},
    {"iPad3,5", "iPad 4 (A1459)"},
    {"iPad3,6", "iPad 4 (A1460)"},
    {"iPad4,1", "iPad Air (A1474)"},
    {"iPad4,2", "iPad Air (A1475)"},
    {"iPad4,3", "iPad Air (A1476)"},
    {"iPad4,4", "iPad Mini 2G (A1489)"},
    {"iPad4,5", "iPad Mini 2G (A1490)"},
    {"iPad4,6", "iPad Mini 2G (A1491)"},
    {"i386", "iPhone Simulator"},
    {"x86_64", "iPhone Simulator"},
};

}  // namespace

// A linear search over the table; an unknown identifier is returned unchanged, and an empty one
// comes back empty.
std::string AGSimpleSession::deviceModelForMachine(const std::string& machine) {
  for (const auto& [key, model] : kDeviceModels)
    if (key == machine) return std::string(model);
  return machine;
}

std::string AGSimpleSession::getCurrentDeviceModel() {
  // "engine.machine" stands in for the hardware's machine string when set.
  std::string machine = platform::Settings::string("engine.machine");
  if (machine.empty()) {
    struct utsname info {};
    // If uname fails too, machine stays empty and the result is an empty string.
    if (::uname(&info) == 0) machine = info.machine;
  }
  return deviceModelForMachine(machine);
}
