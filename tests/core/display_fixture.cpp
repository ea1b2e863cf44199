/*
 * Builds the gradebook declared in the header inside a fresh global TNotilo, with comma decimals
 * and a dd-mm-yyyy short date format for the life of the fixture. The constructor saves the old
 * regional settings and switches them. It then adds the group, subject, evaluation type, three
 * pupils and two entered columns. The destructor clears the global model before putting the saved
 * settings back. Pupils, columns and points all draw their OIDs from one counter, and Texts and
 * PropertyNames read any object's published property table.
 */
#include "tests/core/display_fixture.h"

#include <memory>

#include "base/regional.h"

namespace notilo {

// Always parses with '.' as separator, whatever RegionalSettings says, so "12.5" reads the same
// while the fixture has switched to ','. TryParse's result is ignored, so a text it rejects is not
// reported.
TFixed DispFx(const char* text) {
  TFixed value;
  TFixed::TryParse(text, value, '.');
  return value;
}

TDisplayFixture::TDisplayFixture() {
  oldSeparator_ = RegionalSettings().DecimalSeparator;
  oldDateFormat_ = RegionalSettings().ShortDateFormat;
  RegionalSettings().DecimalSeparator = ',';
  RegionalSettings().ShortDateFormat = "dd-mm-yyyy";

  // The global model is replaced before anything is added. notilo is a plain pointer to it and
  // stays valid until the destructor clears the global.
  SetGNotilo(std::make_unique<TNotilo>());
  notilo = GNotilo();
  groep = notilo->Groepen()->AddGroep(false);
  groep->SetOmschrijving("5 Latijn");
  vak = groep->Vakken()->AddVak(false);
  vak->SetCode("WIS");
  vak->SetNaam("Wiskunde");
  vak->SetGroep(groep);
  type = notilo->Configuratie()->TypeBeoordelingen()->AddTypeBeoordeling(false);
  type->SetCode("EX");
  type->SetOmschrijving("Examen");

  dubois = AddLeerling("Dubois", "\xC3\x89lodie", "3A", 7);
  dubois->SetGeboortedatum(EncodeDate(2010, 5, 3));
  dubois->SetGeslacht(vrouw);
  dubois->SetStamboekNummer("1234");
  dupont = AddLeerling("Dupont", "Jan", "3A", 123);
  verborgen = AddLeerling("Aerts", "Bram", "3B", 1);
  // Only the hidden pupil's membership of this group is flagged, through the lid that AddLeerling
  // recorded.
  LidOf(verborgen)->SetVerbergen(true);

  // t1 has maximum 20, and the letters column gets a default TFixed as maximum.
  t1 = AddIngaveToets("T1", vtNumerical, TFixed::FromInt(20));
  letters = AddIngaveToets("L1", vtCharacter, TFixed());
}

// The reverse of the constructor's order: the model goes first, then the regional settings are
// restored.
TDisplayFixture::~TDisplayFixture() {
  SetGNotilo(nullptr);
  RegionalSettings().DecimalSeparator = oldSeparator_;
  RegionalSettings().ShortDateFormat = oldDateFormat_;
}

TLeerling* TDisplayFixture::AddLeerling(const std::string& naam, const std::string& voornaam, const std::string& klas,
                                        int nummer) {
  TLeerling* leerling = notilo->Leerlingen()->AddLeerling(false);
  // Pre-increment from 1000, so the first pupil added gets OID 1001. Columns and points share the
  // same counter.
  leerling->OID().SetAsInt64(++nextID_);
  leerling->SetNaam(naam);
  leerling->SetVoornaam(voornaam);
  leerling->AddToGroep(groep, 0);
  // The membership made by AddToGroep is looked up again to set class and number. leden maps the
  // pupil to it for LidOf, whose at() throws for a pupil not added here.
  TLid* lid = leerling->Leden()->FindByGroep(groep);
  lid->SetKlas(klas);
  lid->SetKlasNummer(nummer);
  leden[leerling] = lid;
  return leerling;
}

template <class T>
T* TDisplayFixture::addToets(const std::string& code, const std::string& omschrijving) {
  auto owned = std::make_unique<T>();
  T* toets = owned.get();
  toets->OID().SetAsInt64(++nextID_);
  // The group's column list takes ownership. toets stays a raw pointer into it and lives as long
  // as the group.
  groep->Toetsen()->Add(std::move(owned));
  toets->SetGroep(groep);
  toets->SetVak(vak);
  toets->SetCode(code);
  toets->SetOmschrijving(omschrijving);
  toets->SetTypeBeoordeling(type);
  return toets;
}

TIngaveToets* TDisplayFixture::AddIngaveToets(const std::string& code, TValueType valueType, TFixed maximum) {
  // The description is "Toets " plus the code, for example "Toets T1".
  TIngaveToets* toets = addToets<TIngaveToets>(code, "Toets " + code);
  toets->SetValueType(valueType);
  toets->SetMaximum(maximum);
  return toets;
}

TBerekenToets* TDisplayFixture::AddBerekenToets(const std::string& code, const std::string& formule) {
  TBerekenToets* toets = addToets<TBerekenToets>(code, "Totaal " + code);
  toets->SetFormule(formule);
  return toets;
}

TBasePunt* TDisplayFixture::AddPunt(TBaseToets* toets, TLeerling* leerling) {
  // The point comes from the model's point list and is also added to the group's point list. Its
  // OID comes from the same counter as pupils and columns.
  TBasePunt* punt = notilo->Punten()->AddPunt(toets, false);
  punt->OID().SetAsInt64(++nextID_);
  punt->SetLeerling(leerling);
  groep->Punten()->Add(punt);
  return punt;
}

TBasePunt* TDisplayFixture::AddFloatPunt(TBaseToets* toets, TLeerling* leerling, const char* value) {
  TBasePunt* punt = AddPunt(toets, leerling);
  punt->GetValue()->SetAsFloat(DispFx(value));
  // The state is set to posClean after the value is written, so the point ends up clean whatever
  // the write changed.
  punt->SetObjectState(posClean);
  return punt;
}

std::vector<std::string> TDisplayFixture::PropertyNames(const TtiObject& obj) { return obj.Properties().Names(); }

// Only string-kind properties are kept, keyed by property name; all others are skipped.
std::map<std::string, std::string> TDisplayFixture::Texts(const TtiObject& obj) {
  std::map<std::string, std::string> result;
  for (const TtiProperty& p : obj.Properties().Items()) {
    if (p.Kind == TtiTypeKind::String) result[p.Name] = p.GetString(obj);
  }
  return result;
}

}  // namespace notilo
