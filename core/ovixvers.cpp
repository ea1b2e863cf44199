/*
 * Supplies the version text from build constants: NOTILO_PROGRAM_VERSION when the build defines
 * it, otherwise the fixed default, with the file version repeating the product version.
 */
#include "core/ovixvers.h"

namespace notilo {

namespace {

#ifdef NOTILO_PROGRAM_VERSION
constexpr const char* kProductVersion = NOTILO_PROGRAM_VERSION;
#else
constexpr const char* kProductVersion = "0.1.0";
#endif
constexpr const char* kFileVersion = kProductVersion;

}  // namespace

std::string ChooseVersionText(const std::string& productVersion, const std::string& fileVersion) {
  return productVersion.empty() ? fileVersion : productVersion;
}

bool GetProgramVersion(std::string& version) {
  version = ChooseVersionText(kProductVersion, kFileVersion);
  return !version.empty();
}

}  // namespace notilo
