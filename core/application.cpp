/*
 * Keeps the unowned application pointer; without one, the fixed title applies.
 */
#include "core/application.h"

namespace notilo {

TApplicationBase* GApplication = nullptr;

std::string ApplicationTitle() { return GApplication ? GApplication->Title() : std::string(kApplicationTitle); }

}  // namespace notilo
