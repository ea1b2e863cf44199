/*
 * Sets up a small gradebook as the current global TNotilo, with one evaluation type, one group and
 * one subject of that group. Pupils, memberships and points are added afterwards. Each stored
 * object takes its ID from nextID_, which is pre-incremented, so the group gets 5001, the subject
 * 5002, and later objects follow in the order they are made. The destructor clears the global
 * gradebook again.
 */
#include "tests/ui/gradebook_fixture.h"

namespace notilo::testing {

TSmallGradebook::TSmallGradebook(const std::string& groepOmschrijving, const std::string& typeCode,
                                 const std::string& typeOmschrijving) {
  // The gradebook must be installed before GNotilo() is read, since notilo is the pointer that the
  // global then holds.
  SetGNotilo(std::make_unique<TNotilo>());
  notilo = GNotilo();
  type = notilo->Configuratie()->TypeBeoordelingen()->AddTypeBeoordeling(false);
  type->SetCode(typeCode);
  type->SetOmschrijving(typeOmschrijving);
  groep = notilo->Groepen()->AddGroep(false);
  groep->OID().SetAsInt64(++nextID_);
  groep->SetOmschrijving(groepOmschrijving);
  vak = groep->Vakken()->AddVak(false);
  vak->OID().SetAsInt64(++nextID_);
  vak->SetCode("WIS");
  vak->SetNaam("Wiskunde");
  vak->SetGroep(groep);
}

TSmallGradebook::~TSmallGradebook() { SetGNotilo(nullptr); }

TLeerling* TSmallGradebook::AddLeerling(const std::string& naam, const std::string& voornaam, const std::string& klas,
                                        int nummer, const std::string& stamboek) {
  TLeerling* leerling = notilo->Leerlingen()->AddLeerling(false);
  leerling->OID().SetAsInt64(++nextID_);
  leerling->SetNaam(naam);
  leerling->SetVoornaam(voornaam);
  leerling->SetStamboekNummer(stamboek);
  // AddToGroep makes the membership, and LidOf then finds it by group, so the membership gets its
  // own ID after the pupil's.
  leerling->AddToGroep(groep, 0);
  TLid* lid = LidOf(leerling);
  lid->OID().SetAsInt64(++nextID_);
  lid->SetKlas(klas);
  lid->SetKlasNummer(nummer);
  return leerling;
}

TLid* TSmallGradebook::LidOf(TLeerling* leerling) const { return leerling->Leden()->FindByGroep(groep); }

TBasePunt* TSmallGradebook::AddPunt(TBaseToets* toets, TLeerling* leerling) {
  TBasePunt* punt = notilo->Punten()->AddPunt(toets, false);
  punt->OID().SetAsInt64(++nextID_);
  punt->SetLeerling(leerling);
  // A point is made in the gradebook's point list and also added to the group's points.
  groep->Punten()->Add(static_cast<TtiObject*>(punt));
  return punt;
}

}  // namespace notilo::testing
