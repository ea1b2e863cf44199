/*
 * Registers the REST persistence at start-up. RegisterRESTVisitors first makes sure each visitor
 * module's class-to-resource mappings exist. It then binds every named visitor group to its
 * visitor classes through the global visitor manager, and installs the gradebook loader last. Each
 * group is emptied before its classes are registered, so calling again replaces groups instead of
 * doubling them. The mappings are registered only once per process, guarded by a flag.
 */
#include "server/registervisitors.h"

#include "opf/log.h"
#include "server/afwezigcode_visitors.h"
#include "server/availablenotilo.h"
#include "server/bron_visitors.h"
#include "server/configuratie_visitors.h"
#include "server/groep_visitors.h"
#include "server/kleur_visitors.h"
#include "server/leerling_visitors.h"
#include "server/lid_visitors.h"
#include "server/notilo_visitors.h"
#include "server/notiloload.h"
#include "server/persoon_visitors.h"
#include "server/punt_visitors.h"
#include "server/reference_visitors.h"
#include "server/toets_visitors.h"
#include "server/typebeoordeling_visitors.h"
#include "server/vak_visitors.h"

namespace notilo {

namespace {

// Set by the first call of RegisterRESTMappings and never cleared, so every later call returns at
// once.
bool gMappingsRegistered = false;

// A group is replaced, never added to: registering again gives back the
// groups that local mode took over, without running any visitor twice.
template <class... TVisitors>
void Group(const char* name) {
  // The pack is registered left to right after the group's old members are dropped, so a group
  // holds exactly the classes named at its call, in that order.
  TtiVisitorManager& manager = GTIOPFManager().VisitorManager();
  manager.UnRegisterVisitors(name);
  (manager.RegisterVisitor<TVisitors>(name), ...);
}

}  // namespace

void RegisterRESTMappings() {
  if (gMappingsRegistered) return;
  // The flag is set before the module calls run, so a module that throws is not retried by a later
  // call.
  gMappingsRegistered = true;
  RegisterAvailableNotiloMappings();
  RegisterBronMappings();
  RegisterGroepMappings();
  RegisterPersoonMappings();
  RegisterLeerlingMappings();
  RegisterKleurMappings();
  RegisterToetsMappings();
  RegisterConfiguratieMappings();
  RegisterVakMappings();
  RegisterPuntMappings();
  RegisterNotiloMappings();
  RegisterAfwezigCodeMappings();
  RegisterTypeBeoordelingMappings();
  RegisterLidMappings();
}

void RegisterRESTVisitors() {
  // Visitors look up their resource through these mappings when they run, so the mappings come
  // before any group; on a second call this step does nothing.
  RegisterRESTMappings();
  Log("Registering all REST visitors", lsDebug);
  Group<TVisNotilo_ReadList>("LoadAvailNotiloList");
  Group<TVisBron_ReadList>("ReadBronList");
  // What still uses a code item before it may be deleted.
  Group<TVisCodeKleurReferences_Read>("TTypeBeoordelingReferencesReadThis");
  // The same visitor class serves both group names.
  Group<TVisCodeKleurReferences_Read>("TCodeKleurReferencesReadThis");
  Group<TVisBron_Delete, TVisBron_Update, TVisBron_Create>("SaveBron");
  Group<TVisGroep_ReadList>("ReadGroepList");
  Group<TVisGroep_Delete, TVisGroep_Update, TVisGroep_Create>("SaveGroep");
  Group<TVisLeerling_ReadList>("ReadLeerlingList");
  Group<TVisLeerling_SearchLLID>("SearchLeerlingID");
  Group<TVisKleur_ReadList>("ReadKleurList");
  Group<TVisKleur_Delete, TVisKleur_Update, TVisKleur_Create>("SaveKleur");
  Group<TVisAfwezigCode_ReadList>("ReadAfwezigCodeList");
  Group<TVisAfwezigCode_Delete, TVisAfwezigCode_Update, TVisAfwezigCode_Create>("SaveAfwezigCode");
  Group<TVisTypeBeoordeling_ReadList>("ReadTypeBeoordelingList");
  Group<TVisTypeBeoordeling_Delete, TVisTypeBeoordeling_Update, TVisTypeBeoordeling_Create>("SaveTypeBeoordeling");
  // Unlike the single-kind save groups, this one lists the deletes of all three kinds first, then
  // their updates, then their creates.
  Group<TVisKleur_Delete, TVisAfwezigCode_Delete, TVisTypeBeoordeling_Delete, TVisKleur_Update, TVisAfwezigCode_Update,
        TVisTypeBeoordeling_Update, TVisKleur_Create, TVisAfwezigCode_Create, TVisTypeBeoordeling_Create>(
      "SaveAllConfiguratie");
  Group<TVisToets_ReadList>("ReadToetsList");
  Group<TVisToets_Delete, TVisToets_Update, TVisToets_Create>("SaveToets");
  Group<TVisConfiguratie_Read>("LoadConfiguratie");
  Group<TVisConfiguratie_Delete, TVisConfiguratie_Update, TVisConfiguratie_Create>("SaveConfiguratie");
  Group<TVisVak_ReadList>("ReadVakList");
  Group<TVisVak_Delete, TVisVak_Update, TVisVak_Create>("SaveVak");
  Group<TVisPunt_ReadList>("ReadPuntList");
  Group<TVisPunt_Delete, TVisPunt_Update, TVisPunt_Create>("SavePunt");
  Group<TVisNotilo_Read>("LoadNotilo");
  Group<TVisNotilo_Delete, TVisNotilo_Update, TVisNotilo_Create>("SaveNotilo");
  Group<TVisLid_ReadList>("ReadLidList");
  Group<TVisLid_Delete, TVisLid_Update, TVisLid_Create>("SaveLid");
  // Installed only after every group above is registered.
  InstallNotiloLoader();
}

}  // namespace notilo
