#pragma once
#include <string>
#include <vector>

namespace notilo {

// The full path of the running executable; empty when it cannot be read.
std::string ExecutablePath();
// The folder of the running executable, with a trailing delimiter.
std::string ProgramFolder();
// The file name of the running executable without folder and extension.
std::string ProgramName();
// $XDG_CONFIG_HOME (default ~/.config) with a trailing delimiter.
std::string UserConfigBase();
// Starts a program without waiting for it; false when it cannot be started.
bool StartDetached(const std::string& program, const std::vector<std::string>& args);

}  // namespace notilo
