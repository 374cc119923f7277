#pragma once
// The phone binding's data: the list of countries and regions with their calling codes, read
// from the bundled "country.plist" and grouped by index letter.

#include <map>
#include <string>
#include <vector>

#include "platform/base/value.h"

class ZVPersonCenterBindPhoneDataController {
 public:
  // Every entry in file order; letter to its entries in file order; the letters sorted with
  // runs of digits compared by value.
  std::vector<platform::Json> arrayAllCountry;
  std::map<std::string, std::vector<platform::Json>> dicLetterCountry;
  std::vector<std::string> arrayLetterSort;

  void loadCountryDataFromPlist();
  // The same from a property-list text; false (and empty lists) when it is not one.
  bool loadCountryData(const std::string& plist);

  // Ascending, runs of digits ordered by their numeric value.
  static bool numericLess(const std::string& a, const std::string& b);
};

// The value of a property-list document: dictionaries, arrays and strings (other scalars as
// their text). Null when the text is not such a document.
platform::Json parsePropertyList(const std::string& xml);
