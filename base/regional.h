#pragma once
// The user's regional settings. The ui sets them from the system locale at
// start-up; core never reads the locale itself; tests set them explicitly.
#include <string>

namespace notilo {

class TRegionalSettings {
public:
  char DecimalSeparator = ',';
  // Pattern letters as in FormatDateTime.
  std::string ShortDateFormat = "dd-mm-yyyy";
};

// The one instance of the run.
TRegionalSettings& RegionalSettings();

}  // namespace notilo
