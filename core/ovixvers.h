#pragma once
// The program's version, for the crash report and the main window's status bar.
#include <string>

namespace notilo {

// The product version, or the file version when that is empty; false when
// neither is known.
bool GetProgramVersion(std::string& version);
// The choice GetProgramVersion makes between the two version texts.
std::string ChooseVersionText(const std::string& productVersion, const std::string& fileVersion);

}  // namespace notilo
