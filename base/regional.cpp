/*
 * Returns one function-local instance, created on its first call.
 */
#include "base/regional.h"

namespace notilo {

TRegionalSettings& RegionalSettings() {
  static TRegionalSettings settings;
  return settings;
}

}  // namespace notilo
