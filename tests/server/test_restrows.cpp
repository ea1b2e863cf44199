// Row readers and writers of every REST resource: exact members and JSON
// types, defaults, the member-type rules and the readers' own errors.
#include <gtest/gtest.h>

#include "core/mdlnotilo_toets.h"
#include "tests/server/rest_fixture.h"

namespace notilo {
namespace {

// A gradebook 7 with group 5, subject 8, pupils 31 and 32, evaluation type 60,
// absence code 61, and the columns 40 (numbers), 41 (letters), 42 (symbols)
// and 43 (calculated); everything clean as if read.
class RowTest : public testing::RestTest {
protected:
  // Objects get their IDs through Clean before being linked, so the IDs are known when the columns
  // and subjects refer to them.
  void SetUp() override {
    RestTest::SetUp();
    notilo = &NewNotilo(7);
    notilo->SetName("Wiskunde");
    TConfiguratie* config = notilo->Configuratie();
    type = config->TypeBeoordelingen()->AddTypeBeoordeling(false);
    Clean(type, 60)->SetCode("TOETS");
    afwezig = config->AfwezigCodes()->AddAfwezigCode(false);
    Clean(afwezig, 61)->SetCode("A");
    groep = Clean(notilo->Groepen()->AddGroep(false), 5);
    vak = Clean(groep->Vakken()->AddVak(false), 8);
    vak->SetGroep(groep);
    // Pupils 31 and 32 are kept in order, so leerlingen[0] is 31 and leerlingen[1] is 32 in the
    // later expectations.
    for (int id : {31, 32}) leerlingen.push_back(Clean(notilo->Leerlingen()->AddLeerling(false), id));
    numeriek = AddToets<TIngaveToets>(40, vtNumerical);
    letter = AddToets<TIngaveToets>(41, vtCharacter);
    symbool = AddToets<TIngaveToets>(42, vtSymbol);
    bereken = AddToets<TBerekenToets>(43, vtNumerical);
    bereken->SetFormule("T40");
    // This loop runs after every setter, so each object ends clean whatever state the earlier
    // setters left it in.
    for (TtiObject* o : {static_cast<TtiObject*>(type), static_cast<TtiObject*>(afwezig), static_cast<TtiObject*>(groep),
                         static_cast<TtiObject*>(vak), static_cast<TtiObject*>(numeriek), static_cast<TtiObject*>(letter),
                         static_cast<TtiObject*>(symbool), static_cast<TtiObject*>(bereken)})
      o->SetObjectState(posClean);
    for (TLeerling* l : leerlingen) l->SetObjectState(posClean);
    notilo->Configuratie()->SetObjectState(posClean);
  }

  // Sets the ID and a clean state, then returns the object so a setter can be chained onto it.
  template <class T>
  T* Clean(T* obj, int id) {
    obj->OID().SetAsInt64(id);
    obj->SetObjectState(posClean);
    return obj;
  }

  // Builds a column coded "T" plus its ID, so 40 becomes "T40" as the formula refers to it. Its
  // maximum of 20 appears as 20.0 in the written rows.
  template <class T>
  T* AddToets(int id, TValueType valueType) {
    auto toets = std::make_unique<T>();
    T* raw = toets.get();
    raw->OID().SetAsInt64(id);
    raw->SetGroep(groep);
    raw->SetVak(vak);
    raw->SetCode("T" + std::to_string(id));
    raw->SetTypeBeoordeling(type);
    // Only an input column has a value type, so calculated columns skip this setter at compile
    // time.
    if constexpr (std::is_same_v<T, TIngaveToets>) raw->SetValueType(valueType);
    raw->SetMaximum(TFixed::FromInt(20));
    groep->Toetsen()->Add(std::move(toets));
    return raw;
  }

  // The body of the one call a save group sent.
  TJSONData SentRow(const std::string& group, TtiObject* root) {
    connection.calls.clear();
    Run(group, root);
    EXPECT_EQ(connection.calls.size(), 1u);
    // An empty JSON value is returned when nothing was sent, so the test goes on to its other
    // checks after the failed size check.
    if (connection.calls.empty()) return TJSONData();
    const std::string& call = connection.calls.front();
    // A call is the method, the path and the body, separated by spaces. The body starts after the
    // second space, so "PUT NotiloPunt/1000 {...}" gives "{...}".
    return TJSONData::parse(call.substr(call.find(' ', call.find(' ') + 1) + 1));
  }

  // Catches the base Exception, so the readers' own messages are compared as well as conversion
  // errors.
  std::string Failure(const std::string& group, TtiObject* obj) {
    try {
      Run(group, obj);
    } catch (const Exception& e) {
      return e.what();
    }
    return "no failure";
  }

  TNotilo* notilo = nullptr;
  TTypeBeoordeling* type = nullptr;
  TAfwezigCode* afwezig = nullptr;
  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  std::vector<TLeerling*> leerlingen;
  TIngaveToets* numeriek = nullptr;
  TIngaveToets* letter = nullptr;
  TIngaveToets* symbool = nullptr;
  TBerekenToets* bereken = nullptr;
};

TEST_F(RowTest, SettingsAreReadWithDefaultsAndWrittenWithTheRowHeight) {
  TConfiguratie* config = notilo->Configuratie();
  config->SetObjectState(posPK);
  // LeerlingSort given as text and a missing Rowheight both fall back to their defaults: lsNaam
  // and a row height of 20.
  connection.rows["notilo"] = TJSONData::parse(R"([{"ID": 7, "LeerlingSort": "1"}])");
  Run("LoadConfiguratie", config);
  EXPECT_EQ(connection.calls.back(), "GET notilo?ID=7");
  EXPECT_EQ(config->LeerlingSort(), lsNaam);
  EXPECT_EQ(config->RowHeight(), 20);
  EXPECT_EQ(config->OID().AsString(), "7");
  EXPECT_EQ(config->ObjectState(), posClean);

  config->SetObjectState(posPK);
  connection.rows["notilo"] = TJSONData::parse(R"([{"ID": 7, "LeerlingSort": 1, "Rowheight": 28}])");
  Run("LoadConfiguratie", config);
  EXPECT_EQ(config->LeerlingSort(), lsNummer);
  EXPECT_EQ(config->RowHeight(), 28);

  config->SetRowHeight(32);
  // The written settings carry the gradebook's name and no ID. The ID goes into the PUT path
  // instead.
  EXPECT_EQ(SentRow("SaveConfiguratie", config), TJSONData::parse(R"({"Naam":"Wiskunde","LeerlingSort":1,"Rowheight":32})"));
  EXPECT_EQ(connection.calls.front().substr(0, 11), "PUT notilo/");
}

TEST_F(RowTest, ColoursAreFoundByIDThenByCodeOtherCodesByIDOnly) {
  TKleurList* colors = notilo->Configuratie()->Colors();
  // Rows 90 and 91 have codes that differ only in case. Row 91 updates colour 90 in place, so the
  // list keeps two items and item 0 keeps ID 90 with the second row's values. The row without an
  // ID, whose Extra is text, becomes a colour with ID 0 and colour 0.
  connection.rows["NotiloParameter"] = TJSONData::parse(R"([
    {"ID": 90, "Code": "TRIM1", "Omschrijving": "eerste", "Extra": 255},
    {"ID": 91, "Code": "trim1", "Omschrijving": "tweede", "Extra": 65280},
    {"Code": "TEKO", "Extra": "12"}])");
  Run("ReadKleurList", colors);
  EXPECT_EQ(connection.calls.back(), "GET NotiloParameter?ParameterType=KLEUR&Notilo=7");
  ASSERT_EQ(colors->Count(), 2);
  EXPECT_EQ(colors->GetItems(0)->OID().AsString(), "90");
  EXPECT_EQ(colors->GetItems(0)->Omschrijving(), "tweede");
  EXPECT_EQ(colors->GetItems(0)->Kleur(), 65280);
  EXPECT_EQ(colors->GetItems(1)->OID().AsString(), "0");
  EXPECT_EQ(colors->GetItems(1)->Kleur(), 0);

  TAfwezigCodeList* codes = notilo->Configuratie()->AfwezigCodes();
  codes->SetObjectState(posEmpty);
  // Code 61 already has code "A", yet row 62 adds a second item: absence codes are matched by ID
  // only.
  connection.rows["NotiloParameter"] = TJSONData::parse(R"([{"ID": 62, "Code": "A", "Omschrijving": "Afwezig", "Extra": 5}])");
  Run("ReadAfwezigCodeList", codes);
  EXPECT_EQ(connection.calls.back(), "GET NotiloParameter?ParameterType=AFWCO&Notilo=7");
  EXPECT_EQ(codes->Count(), 2);
  EXPECT_EQ(codes->FindByID(62)->ObjectState(), posClean);
}

TEST_F(RowTest, CodeListItemsAreWrittenWithTheirKindAndTheGradebookWhenKnown) {
  afwezig->SetOmschrijving("Afwezig");
  afwezig->SetKleur(12);
  EXPECT_EQ(SentRow("SaveAllConfiguratie", notilo),
            TJSONData::parse(R"({"Code":"A","Omschrijving":"Afwezig","Extra":12,"ParameterType":"AFWCO","NotiloID":7})"));
  TKleur* kleur = notilo->Configuratie()->Colors()->AddKleur(true);
  kleur->SetCode("TRIM3");
  // With the gradebook's ID at 0, the written row leaves out NotiloID. A colour never set is
  // written as Extra -1.
  notilo->OID().SetAsInt64(0);
  EXPECT_EQ(SentRow("SaveKleur", kleur), TJSONData::parse(R"({"Code":"TRIM3","Omschrijving":"","Extra":-1,"ParameterType":"KLEUR"})"));
}

TEST_F(RowTest, SourcesKeepTheirOwnSubtypesAndAreWrittenWithTheirOwner) {
  // Only row 70 lands in the group's list. Row 71, whose ID is text, and row 72, which has no
  // subtype, stay out of it.
  connection.rows["notilobron"] = TJSONData::parse(R"([
    {"ID": 70, "ExterneID": 1234, "BronType": "btLesverdeling", "SubType": "bstKlas", "Code": "3A", "Omschrijving": "Klas 3A", "InstellingID": 2},
    {"ID": "71", "SubType": "bstPeriode", "Code": "P1"},
    {"ID": 72, "Code": "X"}])");
  Run("ReadBronList", groep->Bronnen());
  EXPECT_EQ(connection.calls.back(), "GET notilobron?Notilo=7&Source=5");
  ASSERT_EQ(groep->Bronnen()->Count(), 1);
  TBron* bron = groep->Bronnen()->GetItems(0);
  EXPECT_EQ(bron->OID().AsString(), "70");
  EXPECT_EQ(bron->BronID(), 1234);
  EXPECT_EQ(bron->BronType(), btLesverdeling);
  EXPECT_EQ(bron->BronSubType(), bstKlas);
  EXPECT_EQ(bron->InstellingID(), 2);
  EXPECT_EQ(bron->ObjectState(), posClean);
  // Rows no list of this owner allows are not kept anywhere.
  EXPECT_EQ(notilo->Bronnen()->Count(), 1);

  // Both lists of a calculated column get every source of the column.
  Run("ReadBronList", bereken->PeriodeBronnen());
  EXPECT_EQ(connection.calls.back(), "GET notilobron?Notilo=7&Source=43");
  EXPECT_EQ(bereken->PeriodeBronnen()->Count(), 1);
  EXPECT_EQ(notilo->Bronnen()->Count(), 2);

  TBron* nieuw = vak->Bronnen()->AddBron(true);
  nieuw->SetCode("WIS");
  nieuw->SetBronID(99);
  nieuw->SetBronType(btRapport);
  nieuw->SetBronSubType(bstIngerichtVak);
  // A new source with no description is written with its code as Omschrijving and the subject's
  // ID, as text, as Source.
  EXPECT_EQ(SentRow("SaveBron", notilo), TJSONData::parse(R"({"NotiloID":7,"BronType":"btRapport","Code":"WIS","ExterneID":99,
      "Omschrijving":"WIS","SubType":"bstIngerichtVak","Source":"8"})"));
  nieuw->SetInstellingID(3);
  nieuw->SetObjectState(posUpdate);
  // The update sends the description as stored, here empty, and adds InstellingID.
  const TJSONData update = SentRow("SaveBron", notilo);
  EXPECT_EQ(update["Omschrijving"], "");
  EXPECT_EQ(update["InstellingID"], 3);
  // Once the update is sent, a further save sends nothing for this source.
  connection.calls.clear();
  Run("SaveBron", notilo);
  EXPECT_TRUE(connection.calls.empty());
}

TEST_F(RowTest, SubjectsAreFiledUnderTheirGroupAndWrittenWithItsID) {
  // Row 9 names group 6, which does not exist yet. The reader makes that group and files the
  // subject under it.
  connection.rows["notilovak"] = TJSONData::parse(R"([
    {"ID": 8, "GroepID": 5, "Code": "WIS", "Naam": "Wiskunde", "OrigineelVakID": 77, "PubliekeNaam": "Wiskunde A"},
    {"ID": "9", "GroepID": "6", "Code": "FR", "Naam": "Frans"}])");
  Run("ReadVakList", groep->Vakken());
  EXPECT_EQ(vak->Naam(), "Wiskunde");
  EXPECT_EQ(vak->IV_ID(), 77);
  EXPECT_EQ(vak->PubliekeOmschrijving(), "");
  TGroep* other = notilo->Groepen()->FindByID(6);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Vakken()->FindByID(9)->Groep(), other);
  EXPECT_EQ(groep->Vakken()->ObjectState(), posClean);
  // Only the list that was read turns clean. Group 6's list stays posEmpty, so a later read of it
  // still fetches.
  EXPECT_EQ(other->Vakken()->ObjectState(), posEmpty);

  connection.rows["notilovak"] = TJSONData::parse(R"([{"ID": 10, "Code": "X"}])");
  groep->Vakken()->SetObjectState(posEmpty);
  // A row without GroepID cannot be filed and throws a conversion error.
  EXPECT_THROW(Run("ReadVakList", groep->Vakken()), EConvertError);

  vak->SetPubliekeOmschrijving("Wiskunde B");
  // The written subject carries its group's ID as a number and the public name now set.
  EXPECT_EQ(SentRow("SaveVak", notilo),
            TJSONData::parse(R"({"Code":"WIS","Naam":"Wiskunde","GroepID":5,"PubliekeNaam":"Wiskunde B"})"));
}

// Reading one group's subjects answers every subject of the gradebook: a
// subject whose delete or change the store has not confirmed keeps it.
TEST_F(RowTest, AReadOfTheSubjectsKeepsAChangeOrDeleteNotYetStored) {
  // Each pending state is tried in turn. Both times the stored row must not overwrite the local
  // code or reset the state.
  for (const TPerObjectState state : {posDelete, posUpdate}) {
    vak->SetCode("NIEUW");
    vak->SetObjectState(state);
    connection.rows["notilovak"] = TJSONData::parse(R"([{"ID": 8, "GroepID": 5, "Code": "WIS", "Naam": "Wiskunde"}])");
    groep->Vakken()->SetObjectState(posEmpty);
    Run("ReadVakList", groep->Vakken());
    EXPECT_EQ(vak->ObjectState(), state);
    EXPECT_EQ(vak->Code(), "NIEUW");
  }
}

TEST_F(RowTest, PupilsAreReadWithTheirSexBirthDateAndNumber) {
  notilo->Leerlingen()->SetObjectState(posEmpty);
  // Geslacht counts as man for "Man" and "M", and as vrouw for anything else, including empty
  // text. A missing LeerlingID gives -1, and a zero date gives 0.
  connection.rows["notilopersoon"] = TJSONData::parse(R"([
    {"ID": 31, "LeerlingID": 501, "Naam": "Peeters", "Voornaam": "An", "Geslacht": "Man", "Geboortedatum": "2010-02-03 00:00:00"},
    {"ID": 33, "Naam": "Claes", "Voornaam": "Eva", "Geslacht": "", "Geboortedatum": "0000-00-00 00:00:00"},
    {"ID": 34, "Geslacht": "x"}, {"ID": 35, "Geslacht": "M"}])");
  Run("ReadLeerlingList", notilo->Leerlingen());
  EXPECT_EQ(connection.calls.back(), "GET notilopersoon?Notilo=7");
  const auto* an = notilo->Leerlingen()->FindByID(31);
  EXPECT_EQ(an->LL_ID(), 501);
  EXPECT_EQ(an->Geslacht(), man);
  EXPECT_EQ(an->Geboortedatum(), EncodeDate(2010, 2, 3));
  EXPECT_EQ(notilo->Leerlingen()->FindByID(33)->LL_ID(), -1);
  EXPECT_EQ(notilo->Leerlingen()->FindByID(33)->Geslacht(), vrouw);
  EXPECT_EQ(notilo->Leerlingen()->FindByID(33)->Geboortedatum(), 0);
  EXPECT_EQ(notilo->Leerlingen()->FindByID(34)->Geslacht(), vrouw);
  EXPECT_EQ(notilo->Leerlingen()->FindByID(35)->Geslacht(), man);

  // A birth date that is not ISO text throws instead of being taken as no date.
  connection.rows["notilopersoon"] = TJSONData::parse(R"([{"ID": 36, "Geboortedatum": "3 mei"}])");
  notilo->Leerlingen()->SetObjectState(posEmpty);
  EXPECT_THROW(Run("ReadLeerlingList", notilo->Leerlingen()), EConvertError);
}

TEST_F(RowTest, MembershipsLinkGroupAndPupilAndMakeMissingOnesProvisionally) {
  // PersoonID may come as text. Flags 3 sets both Tonen and Verbergen, and an empty DatumUit reads
  // as 0.
  connection.rows["NotiloLid"] = TJSONData::parse(R"([
    {"ID": 80, "GroepID": 5, "PersoonID": "31", "DatumIn": "2024-09-01 00:00:00", "DatumUit": "", "KlasNummer": 4,
     "KlasCode": "3A", "KlasID": 12, "LoopbaanID": 13, "InstellingID": 2, "Flags": 3},
    {"ID": 81, "GroepID": 6, "PersoonID": 39}])");
  Run("ReadLidList", notilo->Leden());
  EXPECT_EQ(connection.calls.front(), "GET NotiloLid?Notilo=7");
  TLid* lid = notilo->Leden()->FindByID(80);
  ASSERT_NE(lid, nullptr);
  EXPECT_EQ(lid->Groep(), groep);
  EXPECT_EQ(lid->Leerling(), leerlingen[0]);
  EXPECT_EQ(groep->Leden()->FindByLeerling(leerlingen[0]), lid);
  EXPECT_EQ(lid->Van(), EncodeDate(2024, 9, 1));
  EXPECT_EQ(lid->Tot(), 0);
  EXPECT_TRUE(lid->Tonen());
  EXPECT_TRUE(lid->Verbergen());
  EXPECT_EQ(lid->ObjectState(), posClean);

  lid->SetKlas("3B");
  const TJSONData row = SentRow("SaveLid", notilo);
  // The written membership sends the empty end date as the zero date text and the group and pupil
  // IDs as text.
  EXPECT_EQ(row, TJSONData::parse(R"({"DatumIn":"2024-09-01 00:00:00","DatumUit":"0000-00-00 00:00:00","KlasNummer":4,
      "KlasCode":"3B","KlasID":12,"LoopbaanID":13,"InstellingID":2,"Flags":3,"GroepID":"5","PersoonID":"31","NotiloID":7})"));
}

TEST_F(RowTest, TestsAreCreatedUnderTheirGroupAndCopiedWithTheirKind) {
  // BronType is matched without regard to case ("BTINGAVE"). PublicatieDatum is taken as ISO text
  // for T44 and as a number of days for T45. Flags 1 marks T45 as sent on. Row 41 has an unknown
  // group, subject and kind but updates the existing letter column.
  connection.rows["notilotoets"] = TJSONData::parse(R"([
    {"ID": 44, "GroepID": 5, "VakID": 8, "BronType": "BTINGAVE", "Code": "T44", "Omschrijving": "Toets",
     "Datum": "2024-10-01 00:00:00", "Maximum": 12.5, "TypeBeoordelingID": 60, "Flags": 0, "ValueType": "vtCharacter",
     "PublicatieDatum": "2024-10-05", "Synchronisatieop": "0000-00-00 00:00:00", "Competenties": "C1",
     "Gewenst": 6.25, "VolgendeToetsID": 40},
    {"ID": 45, "GroepID": 5, "VakID": 8, "BronType": "btBerekend", "Code": "TOT", "Formule": "T40+T44",
     "Periodecode": "P1", "Periodeomschrijving": "Periode 1", "PublicatieDatum": 45570.5, "Flags": 1},
    {"ID": 41, "GroepID": 999, "VakID": 999, "BronType": "nonsense", "Code": "T41b", "ValueType": 1}])");
  Run("ReadToetsList", groep->Toetsen());
  auto* t44 = dynamic_cast<TIngaveToets*>(groep->Toetsen()->FindByID(44));
  ASSERT_NE(t44, nullptr);
  // Maximum 12.5 becomes raw 125000, and Gewenst 6.25 becomes raw 62500.
  EXPECT_EQ(t44->Maximum(), TFixed::FromRaw(125000));
  EXPECT_EQ(t44->Gewenst(), TFixed::FromRaw(62500));
  EXPECT_EQ(t44->ValueType(), vtCharacter);
  EXPECT_EQ(t44->PublicatieDatum(), EncodeDate(2024, 10, 5));
  EXPECT_EQ(t44->SynchronisatieOp(), 0);
  EXPECT_EQ(t44->VolgendeToets(), numeriek);
  EXPECT_EQ(t44->TypeBeoordeling(), type);
  EXPECT_EQ(t44->ObjectState(), posClean);
  auto* t45 = dynamic_cast<TBerekenToets*>(groep->Toetsen()->FindByID(45));
  ASSERT_NE(t45, nullptr);
  EXPECT_EQ(t45->Formule(), "T40+T44");
  EXPECT_TRUE(t45->Doorgestuurd());
  EXPECT_EQ(t45->PublicatieDatum(), 45570.5);
  ASSERT_TRUE(t45->HasRapportPeriode());
  EXPECT_EQ(t45->RapportPeriode()->Omschrijving(), "Periode 1");
  // An existing column is updated in place whatever its group, subject and kind.
  EXPECT_EQ(letter->Code(), "T41b");
  EXPECT_EQ(letter->ValueType(), vtUnknown);

  // A next column later in the same reply is linked all the same.
  connection.rows["notilotoets"] = TJSONData::parse(R"([
    {"ID": 47, "GroepID": 5, "VakID": 8, "BronType": "btIngave", "Code": "T47", "VolgendeToetsID": 48},
    {"ID": 48, "GroepID": 5, "VakID": 8, "BronType": "btIngave", "Code": "T48"}])");
  groep->Toetsen()->SetObjectState(posEmpty);
  Run("ReadToetsList", groep->Toetsen());
  auto* t47 = dynamic_cast<TIngaveToets*>(groep->Toetsen()->FindByID(47));
  ASSERT_NE(t47, nullptr);
  EXPECT_EQ(t47->VolgendeToets(), groep->Toetsen()->FindByID(48));
  EXPECT_NE(t47->VolgendeToets(), nullptr);
  EXPECT_EQ(t47->ObjectState(), posClean);

  // A new column must find its group and its subject, and its kind must be an input or a
  // calculated column. Otherwise the read fails with the reader's own message.
  const std::pair<const char*, const char*> errors[] = {
      {R"([{"ID": 46, "GroepID": 6, "VakID": 8, "BronType": "btIngave"}])", "Toets remote groep ID (6) bestaat niet"},
      {R"([{"ID": 46, "GroepID": 5, "VakID": 9, "BronType": "btIngave"}])", "Toets remote vak ID (9) bestaat niet"},
      {R"([{"ID": 46, "GroepID": 5, "VakID": 8, "BronType": "btRapport"}])", "Onbekend toets type: btRapport"},
  };
  for (const auto& [rows, message] : errors) {
    connection.rows["notilotoets"] = TJSONData::parse(rows);
    groep->Toetsen()->SetObjectState(posEmpty);
    EXPECT_EQ(Failure("ReadToetsList", groep->Toetsen()), message);
  }
}

TEST_F(RowTest, TestsAreWrittenWithEveryMemberOfTheirKind) {
  numeriek->SetOmschrijving("Eerste");
  numeriek->SetDatum(EncodeDate(2024, 10, 1));
  numeriek->SetPublicatieDatum(45570.5);
  numeriek->SetGewenst(TFixed::FromRaw(105000));
  numeriek->SetVolgendeToets(letter);
  // Gewenst raw 105000 is written as 10.5. The next column is written as the letter column's ID
  // 41, and the type's ID 60 as TypeBeoordelingID.
  EXPECT_EQ(SentRow("SaveToets", notilo), TJSONData::parse(R"({"GroepID":5,"VakID":8,"Code":"T40","Omschrijving":"Eerste",
      "BronType":"btIngave","Datum":"2024-10-01 00:00:00","Maximum":20.0,"TypeBeoordelingID":60,"Flags":0,"ValueType":1,
      "AangemaaktDoor":0,"PublicatieDatum":45570.5,"Gewenst":10.5,"Competenties":"","VolgendeToetsID":41})"));

  auto nieuw = std::make_unique<TBerekenToets>();
  TBerekenToets* t = nieuw.get();
  t->InitNew();
  t->SetGroep(groep);
  t->SetVak(vak);
  t->SetCode("TOT");
  auto periode = std::make_unique<TRapportPeriode>();
  periode->SetCode("P1");
  periode->SetOmschrijving("Periode 1");
  t->SetRapportPeriode(std::move(periode));
  groep->Toetsen()->Add(std::move(nieuw));
  t->SetFormule("T40");
  const TJSONData row = SentRow("SaveToets", notilo);
  EXPECT_EQ(row["NotiloID"], 7);
  EXPECT_EQ(row["BronType"], "btBerekend");
  EXPECT_EQ(row["Formule"], "T40");
  EXPECT_EQ(row["Periodecode"], "P1");
  EXPECT_EQ(row["Periodeomschrijving"], "Periode 1");
  // A new calculated column's row starts with NotiloID and carries no Gewenst.
  EXPECT_EQ(row.begin().key(), "NotiloID");
  EXPECT_FALSE(row.contains("Gewenst"));
}

TEST_F(RowTest, PointsAreReadByPupilAndColumnWithTheirValues) {
  groep->Punten()->SetObjectState(posEmpty);
  // Rows with ID 0 or without PersoonID are dropped, leaving six points. Row 103 has text "+" in a
  // calculated column, so it counts as typed over. Row 104 is empty despite its Numeriek because
  // EmptyValue is true.
  connection.rows["NotiloPunt"] = TJSONData::parse(R"([
    {"ID": 100, "PersoonID": 31, "ToetsID": 40, "Numeriek": 7.5, "Afwezigheidscode": "", "Commentaar": "goed"},
    {"ID": 101, "PersoonID": 31, "ToetsID": 41, "Tekst": "B+"},
    {"ID": 102, "PersoonID": 31, "ToetsID": 42, "SymboolID": 61},
    {"ID": 103, "PersoonID": 31, "ToetsID": 43, "Tekst": "+", "Numeriek": 7.5},
    {"ID": 104, "PersoonID": 32, "ToetsID": 40, "EmptyValue": true, "Numeriek": 3, "Afwezigheidscode": "A"},
    {"ID": 105, "PersoonID": 32, "ToetsID": 41},
    {"ID": 0, "PersoonID": 32, "ToetsID": 41}, {"ID": 106, "ToetsID": 41}])");
  Run("ReadPuntList", groep->Punten());
  EXPECT_EQ(connection.calls.back(), "GET NotiloPunt?Notilo=7&Groep=5");
  TBasePuntList* punten = notilo->Punten();
  EXPECT_EQ(punten->Count(), 6);
  EXPECT_EQ(groep->Punten()->Count(), 6);
  EXPECT_EQ(punten->FindByID(100)->GetValue()->GetAsFloat(), TFixed::FromRaw(75000));
  EXPECT_EQ(punten->FindByID(100)->Commentaar(), "goed");
  EXPECT_EQ(punten->FindByID(101)->GetValue()->GetAsString(), "B+");
  EXPECT_EQ(punten->FindByID(102)->GetValue()->GetAsSymbol(), afwezig);
  auto* typedOver = dynamic_cast<TBerekenPunt*>(punten->FindByID(103));
  ASSERT_NE(typedOver, nullptr);
  EXPECT_TRUE(typedOver->TochIngegeven());
  EXPECT_EQ(typedOver->GetValue()->GetAsFloat(), TFixed::FromRaw(75000));
  EXPECT_TRUE(punten->FindByID(104)->IsEmpty());
  EXPECT_EQ(punten->FindByID(104)->AfwezigheidsCode(), "A");
  // Not marked empty and without text: a value object all the same.
  EXPECT_FALSE(punten->FindByID(105)->IsEmpty());
  EXPECT_EQ(punten->FindByID(105)->ObjectState(), posClean);

  // A point of the same pupil and column under another ID moves to the row's ID.
  groep->Punten()->SetObjectState(posEmpty);
  connection.rows["NotiloPunt"] = TJSONData::parse(R"([{"ID": 110, "PersoonID": 31, "ToetsID": 40, "Numeriek": 8}])");
  Run("ReadPuntList", groep->Punten());
  EXPECT_EQ(punten->FindByID(100), nullptr);
  EXPECT_EQ(punten->FindByID(110)->GetValue()->GetAsFloat(), TFixed::FromInt(8));
  EXPECT_EQ(groep->Punten()->Count(), 6);

  // A point typed over whose value was cleared gets a value again from its row.
  typedOver->ClearValue();
  groep->Punten()->SetObjectState(posEmpty);
  connection.rows["NotiloPunt"] = TJSONData::parse(R"([{"ID": 103, "PersoonID": 31, "ToetsID": 43, "Tekst": "+", "Numeriek": 6.5}])");
  Run("ReadPuntList", groep->Punten());
  ASSERT_NE(typedOver->CurrentValue(), nullptr);
  EXPECT_EQ(typedOver->GetValue()->GetAsFloat(), TFixed::FromRaw(65000));

  // An unknown pupil or column stops the read with a message naming the missing ID.
  for (const auto& [rows, message] : std::vector<std::pair<const char*, const char*>>{
           {R"([{"ID": 120, "PersoonID": 99, "ToetsID": 40}])", "Ongekend persoon: 99"},
           {R"([{"ID": 120, "PersoonID": 31, "ToetsID": 99}])", "Ongekende toets: 99"}}) {
    connection.rows["NotiloPunt"] = TJSONData::parse(rows);
    groep->Punten()->SetObjectState(posEmpty);
    EXPECT_EQ(Failure("ReadPuntList", groep->Punten()), message);
  }
}

// The reader reaches the gradebook's points through the pupils and columns its
// rows name, not through the whole list: a point must still be found by ID, and
// of two points alike the first in the gradebook's list still wins.
TEST_F(RowTest, PointsAreFoundByIDAnywhereAndTheFirstOfTwoAlikeWins) {
  const auto add = [&](TBaseToets* toets, TLeerling* leerling, int id) {
    TBasePunt* p = notilo->Punten()->AddPunt(toets, true);
    p->SetLeerling(leerling);
    p->OID().SetAsInt64(id);
    p->SetObjectState(posClean);
    return p;
  };
  // Rows name the pupil only: the point sits in a column no row names.
  TBasePunt* elsewhere = add(numeriek, leerlingen[0], 200);
  // Points 300 and 301 share a pupil and a column. Row 302 matches neither ID, so the first of the
  // two takes ID 302 and the second keeps 301.
  TBasePunt* first = add(letter, leerlingen[1], 300);
  TBasePunt* second = add(letter, leerlingen[1], 301);
  const int count = notilo->Punten()->Count();
  groep->Punten()->SetObjectState(posEmpty);
  connection.rows["NotiloPunt"] = TJSONData::parse(R"([
    {"ID": 200, "PersoonID": 31, "ToetsID": 42, "Numeriek": 9},
    {"ID": 302, "PersoonID": 32, "ToetsID": 41, "Tekst": "C"}])");
  Run("ReadPuntList", groep->Punten());
  EXPECT_EQ(notilo->Punten()->Count(), count);
  EXPECT_EQ(notilo->Punten()->FindByID(200), elsewhere);
  EXPECT_EQ(elsewhere->Toets(), numeriek);
  EXPECT_EQ(elsewhere->GetValue()->GetAsFloat(), TFixed::FromInt(9));
  EXPECT_EQ(first->OID().AsString(), "302");
  EXPECT_EQ(first->GetValue()->GetAsString(), "C");
  EXPECT_EQ(second->OID().AsString(), "301");
  EXPECT_EQ(groep->Punten()->Count(), 2);
}

TEST_F(RowTest, PointsAreWrittenByTheValueTypeOfTheirColumn) {
  auto add = [&](TBaseToets* toets, TLeerling* leerling) {
    TBasePunt* p = notilo->Punten()->AddPunt(toets, true);
    p->SetLeerling(leerling);
    return p;
  };
  TBasePunt* p = add(numeriek, leerlingen[0]);
  p->GetValue()->SetAsFloat(TFixed::FromRaw(75000));
  // A new numeric point is written with EmptyValue false and its value as Numeriek.
  EXPECT_EQ(SentRow("SavePunt", notilo), TJSONData::parse(R"({"NotiloID":7,"Afwezigheidscode":"","Commentaar":"",
      "EmptyValue":false,"Numeriek":7.5,"PersoonID":31,"ToetsID":40})"));
  p->SetCommentaar("x");
  const TJSONData update = SentRow("SavePunt", notilo);
  // The update row starts with the point's ID, 1000 here, and goes to PUT on that ID.
  EXPECT_EQ(update.begin().key(), "ID");
  EXPECT_EQ(update["ID"], 1000);
  EXPECT_EQ(connection.calls.front().substr(0, 19), "PUT NotiloPunt/1000");

  add(letter, leerlingen[0])->GetValue()->SetAsString("B");
  // A letter column writes its value as Tekst, and a symbol column writes the symbol's ID, 61, as
  // SymboolID.
  EXPECT_EQ(SentRow("SavePunt", notilo)["Tekst"], "B");
  add(symbool, leerlingen[0])->GetValue()->SetAsSymbol(afwezig);
  EXPECT_EQ(SentRow("SavePunt", notilo)["SymboolID"], 61);
  TBasePunt* leeg = add(numeriek, leerlingen[1]);
  leeg->SetAfwezigheidsCode("A");
  // A point with only an absence code is written as empty and has no Numeriek member.
  const TJSONData empty = SentRow("SavePunt", notilo);
  EXPECT_EQ(empty["EmptyValue"], true);
  EXPECT_FALSE(empty.contains("Numeriek"));
  auto* calc = static_cast<TBerekenPunt*>(add(bereken, leerlingen[1]));
  calc->SetTochIngegeven(true);
  calc->GetValue()->SetAsFloat(TFixed::FromInt(9));
  // A calculated point typed over is written with Tekst "+" next to its number.
  const TJSONData typed = SentRow("SavePunt", notilo);
  EXPECT_EQ(typed["Tekst"], "+");
  EXPECT_EQ(typed["Numeriek"], 9.0);
}

}  // namespace
}  // namespace notilo
