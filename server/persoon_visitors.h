#pragma once
// Persons on "notilopersoon": read only, never written.
#include "core/mdlnotilo.h"
#include "server/restvisitor.h"

namespace notilo {

// Naam, Voornaam, Geslacht ("M..." is man, anything else vrouw) and
// Geboortedatum of a person row.
void RowToPersoon(const TJSONRow& row, TPersoon& persoon);

void RegisterPersoonMappings();

}  // namespace notilo
