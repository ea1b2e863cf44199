/*
 * Registers the mappings of TTypeBeoordeling and TTypeBeoordelingList through the generic
 * RegisterCodeKleurMappings template.
 */
#include "server/typebeoordeling_visitors.h"

namespace notilo {

void RegisterTypeBeoordelingMappings() { RegisterCodeKleurMappings<TTypeBeoordeling, TTypeBeoordelingList>(); }

}  // namespace notilo
