#pragma once
// What a screen that shows a web page by address answers, so that a screen of another folder
// made by class name can be given its page before it loads its view.

#include <string>

class ZVWebPageScreen {
 public:
  virtual ~ZVWebPageScreen() = default;
  virtual void setUrlstr(const std::string& url) = 0;
  virtual void setTitleStr(const std::string& title) = 0;
};
