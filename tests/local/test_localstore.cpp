// The local store: a whole gradebook written and read back, one transaction
// per save, the schema version, and files that must not be touched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/exceptions.h"
#include "core/config.h"
#include "core/notilodatabank.h"
#include "local/localdb.h"
#include "local/localrows.h"
#include "local/localschema.h"
#include "local/localvisitors.h"
#include "local_fixture.h"
#include "opf/tipersistence.h"

namespace notilo {
namespace {

using ::testing::HasSubstr;

// Reads the file's bytes unchanged, so a test can compare a file before and after a refused open
// byte for byte.
std::string Contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs fn and returns the message of the Exception it throws, or an empty string when it returns
// normally. Exceptions of other types pass through. An Exception with an empty message looks the
// same as no failure.
std::string FailureOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// A gradebook with every class and every field that a teacher can set.
struct TFilled {
  // Pointers to the objects Fill made, so tests can reach them without searching the gradebook's
  // lists.
  TLeerling* anna = nullptr;
  TLeerling* bart = nullptr;
  TGroep* groep = nullptr;
  TVak* vak = nullptr;
  TIngaveToets* getal = nullptr;
  TIngaveToets* tekst = nullptr;
  TBerekenToets* totaal = nullptr;
};

// Sets every field once, with values unlike the defaults, so the read-back test can tell a stored
// value from a default. The four points cover a number with a comment holding a semicolon and
// quotes, an absence code with no value, a text value, and a calculated column's value entered by
// hand.
TFilled Fill(TNotilo& notilo) {
  TFilled f;
  TConfiguratie& c = *notilo.Configuratie();
  c.SetLeerlingSort(lsNummer);
  c.SetRowHeight(27);
  c.SetKleurTekort(0x123456);
  notilo.SetName("Wiskunde");
  notilo.SetSchooljaar(2025);
  // One assessment type serves all three columns; ACodeItemInUseInTheFileCannotBeDeleted relies on
  // this to find TOETS still in use.
  auto* type = static_cast<TTypeBeoordeling*>(c.TypeBeoordelingen()->FindByCode("TOETS"));
  f.anna = notilo.Leerlingen()->AddLeerling(true);
  f.anna->SetNaam("Peeters");
  f.anna->SetVoornaam("Anna");
  f.anna->SetGeslacht(vrouw);
  f.anna->SetGeboortedatum(EncodeDate(2011, 3, 14));
  f.anna->SetStamboekNummer("S-17");
  f.anna->SetLL_ID(4711);
  f.bart = notilo.Leerlingen()->AddLeerling(true);
  f.bart->SetNaam("Janssens");
  f.bart->SetVoornaam("Bart");
  f.groep = notilo.Groepen()->AddGroep(true);
  f.groep->SetOmschrijving("3A wiskunde");
  // Both pupils join on the same date. Only Anna's membership gets the extra fields, so Bart's
  // keeps its defaults.
  for (TLeerling* l : {f.anna, f.bart}) l->AddToGroep(f.groep, EncodeDate(2025, 9, 1));
  TLid* lid = f.anna->Leden()->FindByGroep(f.groep);
  lid->SetTot(EncodeDate(2026, 6, 30));
  lid->SetKlas("3A");
  lid->SetKlasNummer(12);
  lid->SetKL_ID(31);
  lid->SetLB_ID(41);
  lid->SetInstellingID(5);
  lid->SetTonen(true);
  lid->SetVerbergen(true);
  f.vak = f.groep->Vakken()->AddVak(true);
  f.vak->SetGroep(f.groep);
  f.vak->SetCode("WIS");
  f.vak->SetNaam("Wiskunde");
  f.vak->SetIV_ID(77);
  f.vak->SetPubliekeOmschrijving("Wiskunde (publiek)");
  TBron* bron = f.groep->Bronnen()->AddBron(true);
  bron->SetBronID(901);
  bron->SetBronType(btLesverdeling);
  bron->SetBronSubType(bstKlas);
  bron->SetCode("3A");
  bron->SetOmschrijving("Klas 3A");
  bron->SetInstellingID(5);
  // The source goes into the group's list and the gradebook's list.
  notilo.Bronnen()->Add(static_cast<TtiObject*>(bron));

  // The group's column list owns the column through the unique_ptr. f.getal only points at it, and
  // InitNew runs after the Add.
  f.getal = new TIngaveToets();
  f.groep->Toetsen()->Add(std::unique_ptr<TtiObject>(f.getal));
  f.getal->InitNew();
  f.getal->SetGroep(f.groep);
  f.getal->SetVak(f.vak);
  f.getal->SetCode("T1");
  f.getal->SetOmschrijving("Breuken");
  f.getal->SetDatum(EncodeDate(2025, 10, 2));
  f.getal->SetValueType(vtNumerical);
  f.getal->SetMaximum(TFixed::FromInt(20));
  // Raw fixed-point value; from 526 and 690, raw 73500 is stored as 7.35, so one raw unit is
  // 1/10000.
  f.getal->SetGewenst(TFixed::FromRaw(125000));
  f.getal->SetCompetenties("rekenen");
  f.getal->SetTypeBeoordeling(type);
  f.getal->SetAangemaaktDoor(8);
  f.getal->SetPublicatieDatum(EncodeDate(2025, 10, 9));
  f.getal->SetSynchronisatieOp(EncodeDate(2025, 10, 10));
  f.tekst = new TIngaveToets();
  f.groep->Toetsen()->Add(std::unique_ptr<TtiObject>(f.tekst));
  f.tekst->InitNew();
  f.tekst->SetGroep(f.groep);
  f.tekst->SetVak(f.vak);
  f.tekst->SetCode("T2");
  f.tekst->SetValueType(vtCharacter);
  f.tekst->SetTypeBeoordeling(type);
  // Set after T2 exists. The read-back test checks that it points at the T2 read from the file.
  f.getal->SetVolgendeToets(f.tekst);
  f.totaal = new TBerekenToets();
  f.groep->Toetsen()->Add(std::unique_ptr<TtiObject>(f.totaal));
  f.totaal->InitNew();
  f.totaal->SetGroep(f.groep);
  f.totaal->SetVak(f.vak);
  f.totaal->SetCode("TOT");
  f.totaal->SetTypeBeoordeling(type);
  f.totaal->SetFormule("T1*2");
  f.totaal->SetDoorgestuurd(true);
  auto periode = std::make_unique<TRapportPeriode>();
  periode->SetPE_ID(3);
  periode->SetCode("P1");
  periode->SetOmschrijving("Periode 1");
  f.totaal->SetRapportPeriode(std::move(periode));
  // Like the group's source, added to both the column's period sources and the gradebook's list;
  // the read-back expects exactly one.
  TBron* periodeBron = f.totaal->PeriodeBronnen()->AddBron(true);
  periodeBron->SetBronSubType(bstPeriode);
  periodeBron->SetCode("P1");
  notilo.Bronnen()->Add(static_cast<TtiObject*>(periodeBron));

  TBasePunt* p = notilo.Punten()->AddPunt(f.getal, true);
  p->SetLeerling(f.anna);
  p->GetValue()->SetAsFloat(TFixed::FromRaw(73500));
  p->SetCommentaar("goed; \"netjes\"");
  TBasePunt* afwezig = notilo.Punten()->AddPunt(f.getal, true);
  afwezig->SetLeerling(f.bart);
  afwezig->SetAfwezigheidsCode("M");
  TBasePunt* woord = notilo.Punten()->AddPunt(f.tekst, true);
  woord->SetLeerling(f.anna);
  woord->GetValue()->SetAsString("AB");
  // The cast holds because AddPunt is given the calculated column. TochIngegeven marks 9 as typed
  // by hand, so it is stored rather than worked out.
  auto* over = static_cast<TBerekenPunt*>(notilo.Punten()->AddPunt(f.totaal, true));
  over->SetLeerling(f.bart);
  over->SetTochIngegeven(true);
  over->GetValue()->SetAsFloat(TFixed::FromInt(9));
  return f;
}

// Reads what the points window reads for a group.
void ReadGroep(TGroep& groep) {
  // Points come last, after the memberships and columns they name; the other tests read in the
  // same order.
  groep.Vakken()->Read();
  groep.Bronnen()->Read();
  for (TtiObject* v : *groep.Vakken()) static_cast<TVak*>(v)->Bronnen()->Read();
  groep.Leden()->Read();
  groep.Toetsen()->Read();
  for (TtiObject* t : *groep.Toetsen())
    if (auto* b = dynamic_cast<TBerekenToets*>(t)) {
      b->PeriodeBronnen()->Read();
      b->VakOnderdeelBronnen()->Read();
    }
  groep.Punten()->Read();
}

class LocalStoreTest : public LocalFixture {};

// Saves a filled gradebook, closes it, opens the file again and compares every field. The groups'
// contents appear only after ReadGroep.
TEST_F(LocalStoreTest, AWholeGradebookComesBackWithEveryField) {
  Open(File());
  TFilled f = Fill(*GNotilo());
  SaveAll();
  // SaveAll must leave nothing unsaved before the file is closed.
  EXPECT_FALSE(GNotilo()->Dirty());
  Close();

  TNotilo& notilo = Open(File(), false);
  TConfiguratie& c = *notilo.Configuratie();
  EXPECT_EQ(c.LeerlingSort(), lsNummer);
  EXPECT_EQ(c.RowHeight(), 27);
  EXPECT_EQ(c.KleurTekort(), 0x123456);
  // Fill never sets this colour, so the value checks what a new gradebook starts with and that it
  // survives the round trip.
  EXPECT_EQ(c.KleurTrimester2(), 0x808000);
  EXPECT_EQ(c.TypeBeoordelingen()->Count(), 5);
  EXPECT_EQ(c.AfwezigCodes()->Count(), 5);
  EXPECT_EQ(notilo.Versie(), 2);
  EXPECT_EQ(Count(File(), "SELECT count(*) FROM notilo WHERE Naam='Wiskunde' AND Schooljaar=2025"), 1);

  ASSERT_EQ(notilo.Leerlingen()->Count(), 2);
  TLeerling* anna = notilo.Leerlingen()->GetItems(0);
  EXPECT_EQ(anna->Naam(), "Peeters");
  EXPECT_EQ(anna->Voornaam(), "Anna");
  EXPECT_EQ(anna->Geslacht(), vrouw);
  EXPECT_EQ(anna->Geboortedatum(), EncodeDate(2011, 3, 14));
  EXPECT_EQ(anna->StamboekNummer(), "S-17");
  EXPECT_EQ(anna->LL_ID(), 4711);
  // Bart's gender was never set; it comes back as man.
  EXPECT_EQ(notilo.Leerlingen()->GetItems(1)->Geslacht(), man);

  ASSERT_EQ(notilo.Groepen()->Count(), 1);
  TGroep& groep = *notilo.Groepen()->GetItems(0);
  EXPECT_EQ(groep.Omschrijving(), "3A wiskunde");
  ReadGroep(groep);

  ASSERT_EQ(groep.Vakken()->Count(), 1);
  TVak& vak = *groep.Vakken()->GetItems(0);
  EXPECT_EQ(vak.Code(), "WIS");
  EXPECT_EQ(vak.Naam(), "Wiskunde");
  EXPECT_EQ(vak.IV_ID(), 77);
  EXPECT_EQ(vak.PubliekeOmschrijving(), "Wiskunde (publiek)");
  EXPECT_EQ(vak.Groep(), &groep);

  ASSERT_EQ(groep.Bronnen()->Count(), 1);
  TBron& bron = *groep.Bronnen()->GetItems(0);
  EXPECT_EQ(bron.BronID(), 901);
  EXPECT_EQ(bron.BronType(), btLesverdeling);
  EXPECT_EQ(bron.BronSubType(), bstKlas);
  EXPECT_EQ(bron.Code(), "3A");
  EXPECT_EQ(bron.Omschrijving(), "Klas 3A");
  EXPECT_EQ(bron.InstellingID(), 5);

  // Two memberships, one per pupil, though only Anna's has fields set.
  ASSERT_EQ(notilo.Leden()->Count(), 2);
  TLid* lid = anna->Leden()->FindByGroep(&groep);
  ASSERT_NE(lid, nullptr);
  EXPECT_EQ(lid->Van(), EncodeDate(2025, 9, 1));
  EXPECT_EQ(lid->Tot(), EncodeDate(2026, 6, 30));
  EXPECT_EQ(lid->Klas(), "3A");
  EXPECT_EQ(lid->KlasNummer(), 12);
  EXPECT_EQ(lid->KL_ID(), 31);
  EXPECT_EQ(lid->LB_ID(), 41);
  EXPECT_EQ(lid->InstellingID(), 5);
  EXPECT_TRUE(lid->Tonen());
  EXPECT_TRUE(lid->Verbergen());

  ASSERT_EQ(groep.Toetsen()->Count(), 3);
  auto* getal = dynamic_cast<TIngaveToets*>(groep.Toetsen()->FindByCode(&vak, "T1", nullptr));
  auto* tekst = dynamic_cast<TIngaveToets*>(groep.Toetsen()->FindByCode(&vak, "T2", nullptr));
  auto* totaal = dynamic_cast<TBerekenToets*>(groep.Toetsen()->FindByCode(&vak, "TOT", nullptr));
  ASSERT_TRUE(getal && tekst && totaal);
  EXPECT_EQ(getal->Omschrijving(), "Breuken");
  EXPECT_EQ(getal->Datum(), EncodeDate(2025, 10, 2));
  EXPECT_EQ(getal->ValueType(), vtNumerical);
  EXPECT_EQ(getal->Maximum(), TFixed::FromInt(20));
  EXPECT_EQ(getal->Gewenst(), TFixed::FromRaw(125000));
  EXPECT_EQ(getal->Competenties(), "rekenen");
  EXPECT_EQ(getal->TypeBeoordeling()->Code(), "TOETS");
  EXPECT_EQ(getal->AangemaaktDoor(), 8);
  EXPECT_EQ(getal->PublicatieDatum(), EncodeDate(2025, 10, 9));
  EXPECT_EQ(getal->SynchronisatieOp(), EncodeDate(2025, 10, 10));
  EXPECT_EQ(getal->VolgendeToets(), tekst);
  EXPECT_EQ(tekst->ValueType(), vtCharacter);
  EXPECT_EQ(totaal->Formule(), "T1*2");
  EXPECT_TRUE(totaal->Doorgestuurd());
  ASSERT_TRUE(totaal->HasRapportPeriode());
  EXPECT_EQ(totaal->RapportPeriode()->PE_ID(), 3);
  EXPECT_EQ(totaal->RapportPeriode()->Code(), "P1");
  EXPECT_EQ(totaal->RapportPeriode()->Omschrijving(), "Periode 1");
  EXPECT_EQ(totaal->PeriodeBronnen()->Count(), 1);
  EXPECT_EQ(totaal->VakOnderdeelBronnen()->Count(), 0);

  TLeerling* bart = notilo.Leerlingen()->GetItems(1);
  TBasePunt* p = notilo.Punten()->FindPunt(anna, getal);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetValue()->GetAsFloat(), TFixed::FromRaw(73500));
  EXPECT_EQ(p->Commentaar(), "goed; \"netjes\"");
  TBasePunt* afwezig = notilo.Punten()->FindPunt(bart, getal);
  ASSERT_NE(afwezig, nullptr);
  EXPECT_EQ(afwezig->AfwezigheidsCode(), "M");
  EXPECT_TRUE(afwezig->IsEmpty());
  EXPECT_EQ(notilo.Punten()->FindPunt(anna, tekst)->GetValue()->GetAsString(), "AB");
  auto* over = static_cast<TBerekenPunt*>(notilo.Punten()->FindPunt(bart, totaal));
  EXPECT_TRUE(over->TochIngegeven());
  EXPECT_EQ(over->GetValue()->GetAsFloat(), TFixed::FromInt(9));
  // Anna's total is worked out from her point, not stored.
  EXPECT_EQ(groep.Punten()->FindPunt(anna, totaal)->GetValue()->GetAsFloat(), TFixed::FromRaw(147000));
  // Reading the file must not mark anything as changed.
  EXPECT_FALSE(notilo.Dirty());
  (void)f;
}

// A trigger refuses only Anna's T1 point, whose comment starts with "goed". The save fails
// partway, yet what was written before it stays in the file and in a clean state. A second SaveAll
// after the trigger is dropped stores the rest.
TEST_F(LocalStoreTest, AFailingStatementLeavesThePreviousStateAndAResaveCompletesIt) {
  Open(File());
  TFilled f = Fill(*GNotilo());
  // The point fails: the groups, pupils and tests written before it stay.
  GLocalStore()->DB().Exec("CREATE TRIGGER stop BEFORE INSERT ON NotiloPunt WHEN NEW.Commentaar LIKE 'goed%' "
                           "BEGIN SELECT RAISE(ABORT, 'geweigerd'); END");
  try {
    SaveAll();
    ADD_FAILURE() << "the save did not fail";
  } catch (const ELocalStore& e) {
    EXPECT_THAT(e.Message(), HasSubstr("Bewaren in notiloje"));
    // The message names the store; the details carry SQLite's text from RAISE.
    EXPECT_THAT(e.Details(), HasSubstr("geweigerd"));
  }
  EXPECT_EQ(Count(File(), "SELECT count(*) FROM notilogroep"), 1);
  EXPECT_EQ(Count(File(), "SELECT count(*) FROM notilopersoon"), 2);
  EXPECT_EQ(f.groep->ObjectState(), posClean);
  EXPECT_EQ(f.getal->ObjectState(), posClean);
  EXPECT_EQ(f.anna->ObjectState(), posClean);
  // The refused point is still unsaved, so the gradebook stays dirty.
  EXPECT_TRUE(GNotilo()->Dirty());

  GLocalStore()->DB().Exec("DROP TRIGGER stop");
  SaveAll();
  EXPECT_FALSE(GNotilo()->Dirty());
  // Still one group: the resave does not insert again what the failed save had already stored.
  EXPECT_EQ(Count(File(), "SELECT count(*) FROM notilogroep"), 1);
  EXPECT_EQ(Count(File(), "SELECT count(*) FROM NotiloPunt WHERE Numeriek = 7.35"), 1);
  // Four rows, one per point Fill made.
  EXPECT_EQ(Count(File(), "SELECT count(*) FROM NotiloPunt"), 4);
}

// A changed point saved alone and a deleted column saved alone each reach the file without a
// SaveAll.
TEST_F(LocalStoreTest, ChangesAndDeletionsReachTheFile) {
  Open(File());
  TFilled f = Fill(*GNotilo());
  SaveAll();
  TBasePunt* p = GNotilo()->Punten()->FindPunt(f.anna, f.getal);
  p->GetValue()->SetAsFloat(TFixed::FromInt(11));
  p->MarkDirty();
  p->Save();
  EXPECT_FALSE(p->Dirty());
  f.tekst->SetDeleted(true);
  f.tekst->Save();
  // A stored deletion leaves the object as posDeleted.
  EXPECT_EQ(f.tekst->ObjectState(), posDeleted);
  EXPECT_EQ(Count(File(), "SELECT count(*) FROM NotiloPunt WHERE Numeriek = 11"), 1);
  EXPECT_EQ(Count(File(), "SELECT count(*) FROM notilotoets WHERE Code='T2'"), 0);
  // The deleted column's points go with it.
  EXPECT_EQ(Count(File(), "SELECT count(*) FROM NotiloPunt WHERE Tekst='AB'"), 0);
}

// The groups are not read: what still uses a code item is counted in the file.
TEST_F(LocalStoreTest, ACodeItemInUseInTheFileCannotBeDeleted) {
  // Closes and reopens without reading any group, so the only way to know a code is in use is to
  // count in the file.
  Open(File());
  Fill(*GNotilo());
  SaveAll();
  Close();
  TConfiguratie& c = *Open(File(), false).Configuratie();
  struct TCase {
    TCodeKleur* item;
    const char* refusal;  // empty: the item may go
  };
  const TCase cases[] = {
      {c.AfwezigCodes()->FindByCode("M"), "wordt nog gebruikt in punten"},
      {c.AfwezigCodes()->FindByCode("ND"), ""},
      {c.TypeBeoordelingen()->FindByCode("TOETS"), "wordt nog gebruikt in beoordelingen"},
      {c.TypeBeoordelingen()->FindByCode("EXAM"), ""},
  };
  for (const TCase& k : cases) {
    ASSERT_NE(k.item, nullptr);
    SCOPED_TRACE(k.item->Code());
    // The refusal comes from SetObjectState itself: it throws, and the state stays posClean. M is
    // Bart's absence code; TOETS is the type of all three columns.
    const std::string failure = FailureOf([&] { k.item->SetObjectState(posDelete); });
    // An empty refusal means the item may be deleted: nothing is thrown and the state becomes
    // posDelete.
    if (*k.refusal == '\0') {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(k.item->ObjectState(), posDelete);
    } else {
      EXPECT_THAT(failure, HasSubstr(k.refusal));
      EXPECT_EQ(k.item->ObjectState(), posClean);
    }
  }
}

// The membership is saved while its pupil has no row yet. The join proves the membership's row
// ends up naming the pupil's row, and the pupil ends clean.
TEST_F(LocalStoreTest, AMembershipSavedBeforeItsNewPupilBringsThePupilAlong) {
  TNotilo& notilo = Open(File());
  TGroep* groep = notilo.Groepen()->AddGroep(true);
  groep->SetOmschrijving("2B");
  groep->Save();
  TLeerling* leerling = notilo.Leerlingen()->AddLeerling(true);
  leerling->SetNaam("Claes");
  leerling->AddToGroep(groep, 0);
  // The pupil dialog saves the membership first, then the pupil.
  leerling->Leden()->FindByGroep(groep)->Save();
  leerling->Save();
  EXPECT_EQ(leerling->ObjectState(), posClean);
  EXPECT_EQ(Count(File(), "SELECT count(*) FROM NotiloLid l JOIN notilopersoon p ON p.ID = l.PersoonID "
                          "WHERE p.Naam='Claes'"),
            1);
}

// Each case makes a file that must be refused. It then checks the refusal message, that the file's
// bytes are unchanged, and that no store is left open.
TEST_F(LocalStoreTest, FilesThatCannotBeUsedAreRefusedAndLeftAlone) {
  struct TCase {
    const char* name;
    std::function<void(const std::string&)> prepare;
    const char* message;
  };
  const TCase cases[] = {
      {"newer", [&](const std::string& file) {
         Open(file);
         Close();
         // Raises the stored schema version above anything the program knows.
         ExecOn(file, "UPDATE schema_version SET Version = 99");
       }, "nieuwere versie"},
      {"garbage", [](const std::string& file) { std::ofstream(file) << "geen databank, maar tekst die lang genoeg is"; },
       "geen leesbaar notiloje"},
      {"readonly", [&](const std::string& file) {
         Open(file);
         Close();
         ::chmod(file.c_str(), 0444);
       }, "alleen-lezen"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Permissions do not bind the super-user.
    if (std::string(c.name) == "readonly" && ::geteuid() == 0) continue;
    const std::string file = File(std::string(c.name) + ".ovn");
    c.prepare(file);
    const std::string before = Contents(file);
    EXPECT_THAT(FailureOf([&] { Open(file, false); }), HasSubstr(c.message));
    // A refused open must not write anything, not even a schema upgrade.
    EXPECT_EQ(Contents(file), before);
    EXPECT_EQ(GLocalStore(), nullptr);
  }
  // Opening a missing file without asking for one fails and creates no file.
  EXPECT_THAT(FailureOf([&] { Open(File("ontbreekt.ovn"), false); }), HasSubstr("bestaat niet"));
  EXPECT_FALSE(std::filesystem::exists(File("ontbreekt.ovn")));
}

TEST_F(LocalStoreTest, ASecondOpeningOfAnOpenFileIsToldItIsInUse) {
  Open(File());
  // While the first store holds the file, a second database on it is refused. After Close, the
  // same open succeeds, and the object is destroyed at the end of the statement.
  EXPECT_THAT(FailureOf([&] { TLocalDatabase second(File(), TLocalDatabase::omOpenExisting); }),
              HasSubstr("in gebruik"));
  Close();
  EXPECT_NO_THROW(TLocalDatabase again(File(), TLocalDatabase::omOpenExisting));
}

// Opened as the main window does, through the configuration's gradebook list.
TEST_F(LocalStoreTest, ANewGradebookGetsAListedFileThatKnowsItsNameAndYear) {
  // Points the configuration home at the test folder so the gradebook list lands there; the old
  // value is put back at the end.
  const char* oldConfigHome = std::getenv("XDG_CONFIG_HOME");
  const std::string savedConfigHome = oldConfigHome != nullptr ? oldConfigHome : "";
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  // A fresh environment set to local persistence, with a folder for the gradebook files.
  SetGEnvironment(std::make_unique<TEnvironment>(false));
  GEnvironment()->SetPersistence(pmLocal);
  GEnvironment()->SetBoekenmap(File("boeken"));
  std::filesystem::create_directories(File("boeken"));

  TDatabank entry(nullptr);
  entry.SetName("Frans 4B");
  entry.SetSchooljaar(2025);
  // Opening an unlisted entry gives back a different, listed entry that carries a file name.
  TDatabank* listed = OpenDatabank(&entry, false);
  ASSERT_NE(listed, &entry);
  ASSERT_FALSE(listed->Filename().empty());
  // The file path comes from the listed entry, and the new file already holds the name and school
  // year given.
  const std::string file = LocalNotiloFile(*GEnvironment(), *listed);
  EXPECT_EQ(Count(file, "SELECT count(*) FROM notilo WHERE Naam='Frans 4B' AND Schooljaar=2025"), 1);
  CloseDatabank();

  // Opened again through the list, the same file comes back.
  OpenDatabank(listed, false);
  EXPECT_EQ(GNotilo()->Name(), "Frans 4B");
  EXPECT_EQ(GNotilo()->Configuratie()->AfwezigCodes()->Count(), 5);
  // Reopening through the list adds no second entry.
  EXPECT_EQ(GEnvironment()->Databanken().Count(), 1u);
  CloseDatabank();
  SetGEnvironment(nullptr);
  if (oldConfigHome != nullptr) setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST_F(LocalStoreTest, AnOlderFileIsUpgradedAndAScriptMakesTheTables) {
  // The script is the program's schema plus one extra table, so the test can see that
  // PrepareLocalSchema ran this script.
  const std::string script = (folder / "schema.sql").string();
  std::ofstream(script) << LocalSchemaSQL() << "CREATE TABLE eigen (x INTEGER);\n";
  {
    // Scoped so the database is closed before ExecOn touches the file.
    TLocalDatabase db(File(), TLocalDatabase::omCreate);
    PrepareLocalSchema(db, script);
  }
  EXPECT_EQ(Count(File(), "SELECT count(*) FROM sqlite_master WHERE name='eigen'"), 1);
  // Without its version table the file looks older. The next open must upgrade it to
  // kLocalSchemaVersion, and the closed file must show that version.
  ExecOn(File(), "DROP TABLE schema_version");
  Open(File(), false);
  Close();
  EXPECT_EQ(Count(File(), "SELECT max(Version) FROM schema_version"), kLocalSchemaVersion);
}

}  // namespace
}  // namespace notilo
