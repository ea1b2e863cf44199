/*
 * Registers the absence code mappings through the shared code-colour template.
 */
#include "server/afwezigcode_visitors.h"

namespace notilo {

void RegisterAfwezigCodeMappings() { RegisterCodeKleurMappings<TAfwezigCode, TAfwezigCodeList>(); }

}  // namespace notilo
