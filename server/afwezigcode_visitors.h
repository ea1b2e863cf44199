/*
 * Reuses the generic code-colour templates for the absence code and its list. Delete pairs the
 * entity writer with the code-colour finder, while update and create use the code-colour writer
 * with the object state fixed.
 */
#pragma once
// REST visitors of the absence codes on "NotiloParameter" (found by ID only).
#include "server/kleur_visitors.h"

namespace notilo {

class TVisAfwezigCode_ReadList : public TVisCodeKleur_ReadList<TAfwezigCodeList, TAfwezigCode, false> {
  NOTILO_REST_VISITOR(TVisAfwezigCode_ReadList)
};
class TVisAfwezigCode_Delete : public TRESTEntityWriter<TAfwezigCode, posDelete, TVisCodeKleur_Finder<TAfwezigCode>> {
  NOTILO_REST_VISITOR(TVisAfwezigCode_Delete)
};
class TVisAfwezigCode_Update : public TVisCodeKleur_Writer<TAfwezigCode, posUpdate> {
  NOTILO_REST_VISITOR(TVisAfwezigCode_Update)
};
class TVisAfwezigCode_Create : public TVisCodeKleur_Writer<TAfwezigCode, posCreate> {
  NOTILO_REST_VISITOR(TVisAfwezigCode_Create)
};

void RegisterAfwezigCodeMappings();

}  // namespace notilo
