#pragma once
// What the core needs of the application object: the command line and the
// title, which also names the per-user configuration folder.
#include <string>
#include <vector>

namespace notilo {

class TApplicationBase {
public:
  virtual ~TApplicationBase() = default;
  // The arguments without the program's name.
  virtual std::vector<std::string> Arguments() const = 0;
  virtual std::string Title() const = 0;
};

// Set by the main routine before the configuration is created; not owned.
extern TApplicationBase* GApplication;

inline constexpr const char* kApplicationTitle = "OVIX Notiloje";

// The application's title, or kApplicationTitle before there is an application.
std::string ApplicationTitle();

}  // namespace notilo
