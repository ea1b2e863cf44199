/*
 * Declares the read-list, delete, update and create visitors for TTypeBeoordeling. Each one only
 * instantiates a generic CodeKleur template for this type and its list.
 * RegisterTypeBeoordelingMappings registers the matching mappings.
 */
#pragma once
// REST visitors of the evaluation types on "NotiloParameter" (found by ID only).
#include "server/kleur_visitors.h"

namespace notilo {

class TVisTypeBeoordeling_ReadList : public TVisCodeKleur_ReadList<TTypeBeoordelingList, TTypeBeoordeling, false> {
  NOTILO_REST_VISITOR(TVisTypeBeoordeling_ReadList)
};
// Delete takes TRESTEntityWriter directly with the CodeKleur finder, while update and create go
// through TVisCodeKleur_Writer.
class TVisTypeBeoordeling_Delete : public TRESTEntityWriter<TTypeBeoordeling, posDelete, TVisCodeKleur_Finder<TTypeBeoordeling>> {
  NOTILO_REST_VISITOR(TVisTypeBeoordeling_Delete)
};
class TVisTypeBeoordeling_Update : public TVisCodeKleur_Writer<TTypeBeoordeling, posUpdate> {
  NOTILO_REST_VISITOR(TVisTypeBeoordeling_Update)
};
class TVisTypeBeoordeling_Create : public TVisCodeKleur_Writer<TTypeBeoordeling, posCreate> {
  NOTILO_REST_VISITOR(TVisTypeBeoordeling_Create)
};

void RegisterTypeBeoordelingMappings();

}  // namespace notilo
