#pragma once
// The nickname screen's data work: the nickname check and the account creation, which signs
// the new account in with the password digest the server issues and refreshes the user.

#include <memory>
#include <optional>
#include <string>

#include "account/person_center_data_controller.h"

class ZVPersonCenterAccountBindDataController
    : public std::enable_shared_from_this<ZVPersonCenterAccountBindDataController> {
 public:
  std::shared_ptr<ZVPersonCenterDataController> dataController();

  // Completes at once, without a request: success, or the first rule the nickname breaks.
  void checkValidAccount(const std::optional<std::string>& nickname, bool protocolAgreed,
                         ZVAPIResponseBlock completion);
  // (success, message, none).
  void createUserWithAccount(const std::string& nickname, ZVAPIResponseBlock completion);

 private:
  std::shared_ptr<ZVPersonCenterDataController> dataController_;
};
