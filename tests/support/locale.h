#pragma once

#include <clocale>
#include <initializer_list>
#include <string>

namespace corvane::test {

// Switches one category of the process's locale to the first of `names` that this machine has,
// and back when it goes out of scope. Host programs set their users' locales (Python does for
// LC_CTYPE), and the library must read text the same way under any of them.
class ScopedLocale {
 public:
  ScopedLocale(int category, std::initializer_list<const char*> names) : category_(category) {
    const char* current = std::setlocale(category, nullptr);
    saved_ = current ? current : "C";
    for (const char* name : names) {
      if (std::setlocale(category, name) != nullptr) {
        active_ = true;
        break;
      }
    }
  }
  ~ScopedLocale() { std::setlocale(category_, saved_.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  // Whether one of the names was installed and is now in force.
  bool active() const { return active_; }

 private:
  int category_;
  std::string saved_;
  bool active_ = false;
};

}  // namespace corvane::test
