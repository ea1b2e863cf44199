/*
 * Checks whether a group or subject is pending deletion and, if so, shows the teacher why it
 * refuses new work.
 */
#include "ui/common/awaitingdeletion.h"

#include "base/format.h"
#include "core/mdlnotilo.h"
#include "ui/common/prompts.h"

namespace notilo {

bool GroepTakesWork(const TGroep* groep) { return groep != nullptr && !IsDeletedState(*groep); }

bool VakTakesWork(const TVak* vak) {
  // A subject without a group only needs not to be deleted itself.
  return vak != nullptr && !IsDeletedState(*vak) && (vak->Groep() == nullptr || GroepTakesWork(vak->Groep()));
}

bool RefuseGroepWork(const TGroep* groep) {
  if (groep == nullptr || GroepTakesWork(groep)) return false;
  ShowMessage(Format(sGroepWordtVerwijderd, groep->Omschrijving().c_str()) + "\r\n" + sGroepVerwijderdBij);
  return true;
}

bool RefuseVakWork(const TVak* vak) {
  if (vak == nullptr || VakTakesWork(vak)) return false;
  // A subject of a group that is going is refused for its group.
  if (!IsDeletedState(*vak) && vak->Groep() != nullptr) return RefuseGroepWork(vak->Groep());
  ShowMessage(Format(sVakWordtVerwijderd, vak->Code().c_str()) + "\r\n" + sVakVerwijderdBij);
  return true;
}

}  // namespace notilo
