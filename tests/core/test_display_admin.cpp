/*
 * Tests the display wrappers for admin screens. Each test first builds a TDisplayFixture, then
 * fills model records by hand and wraps them in a display object. It then checks the property
 * names the wrapper publishes, in order, and the texts those properties give. Where a property can
 * be written, it checks what the write does to the wrapped model, to the wrapper's object state
 * and to attached observers. It also covers list ordering and the choosing of parts per class,
 * where choosing one part of a class takes the choice from the other parts.
 */
#include <gtest/gtest.h>

#include "base/regional.h"
#include "core/mdldisplay.h"
#include "tests/core/display_fixture.h"

namespace notilo {
namespace {

// The expected order puts "1a" before "1B". A byte-wise comparison would reverse those two, so the
// list does not sort by plain byte order.
TEST(DisplayBronData, SortedByCodeWithTheirKinds) {
  TDisplayFixture f;
  auto records = std::make_unique<TBronDataList>();
  struct Record {
    const char* code;
    TBronDataType type;
  };
  for (const Record& r : {Record{"3B", bdtKlas}, Record{"1a", bdtKlasGroep}, Record{"2C", bdtLesEenheid},
                          Record{"1B", bdtPeriode}}) {
    TBronData* data = records->AddItem();
    data->Code = r.code;
    data->BronDataType = r.type;
    data->Omschrijving = std::string("Bron ") + r.code;
  }
  // The display list takes the records over through the moved unique_ptr, so the test keeps no
  // handle to them.
  TDisplayBronDataList list(std::move(records));
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(TDisplayFixture::PropertyNames(*list.GetItems(0)),
            (std::vector<std::string>{"BronType", "Code", "Omschrijving"}));
  // The period kind is expected to show an empty BronType text, while the three other kinds show
  // their names.
  const std::vector<std::map<std::string, std::string>> expected{
      {{"BronType", "Klasgroep"}, {"Code", "1a"}, {"Omschrijving", "Bron 1a"}},
      {{"BronType", ""}, {"Code", "1B"}, {"Omschrijving", "Bron 1B"}},
      {{"BronType", "Leseenheid"}, {"Code", "2C"}, {"Omschrijving", "Bron 2C"}},
      {{"BronType", "Klas"}, {"Code", "3B"}, {"Omschrijving", "Bron 3B"}},
  };
  for (int i = 0; i < 4; ++i) EXPECT_EQ(TDisplayFixture::Texts(*list.GetItems(i)), expected[static_cast<size_t>(i)]);
}

TEST(DisplayBronLeerling, Texts) {
  TDisplayFixture f;
  TBronLeerling record;
  record.Naam = "Peeters";
  record.Voornaam = "Lien";
  record.StamboekNummer = "778";
  // The date is set as a date value and is expected back as text in day/month/year order with
  // slashes.
  record.GeboorteDatum()->SetAsDate(EncodeDate(2011, 12, 24));
  TDisplayBronLeerling view(&record);
  const std::map<std::string, std::string> expected{
      {"Naam", "Peeters"}, {"Voornaam", "Lien"}, {"Geboortedatum", "24/12/2011"}, {"Stamboeknummer", "778"}};
  // The published order here is not alphabetical, so this pins the order the wrapper declares its
  // properties in.
  EXPECT_EQ(TDisplayFixture::PropertyNames(view),
            (std::vector<std::string>{"Naam", "Voornaam", "Geboortedatum", "Stamboeknummer"}));
  EXPECT_EQ(TDisplayFixture::Texts(view), expected);
}

TEST(DisplayEnvironment, ReadsAndWritesTheSettings) {
  TDisplayFixture f;
  TEnvironment env(false);
  TDisplayEnvironment view(&env);
  EXPECT_EQ(TDisplayFixture::PropertyNames(view),
            (std::vector<std::string>{"DBName", "DBFilename", "DBUsername", "DBPassword", "Boekenmap", "BackupDir",
                                      "SyncWebsite", "SyncUser", "SyncUserID", "SyncPassword", "SaveSyncPassword",
                                      "CheckUpdates", "ShowNotSentOnChange", "ShowCalcToetsAantal",
                                      "OpenPuntenDefault"}));
  // Field marks says whether writing the property must set the view to posUpdate and notify
  // observers. BackupDir, CheckUpdates and OpenPuntenDefault are expected to change the setting
  // quietly.
  struct Case {
    const char* property;
    TtiPropValue value;
    bool marks;
  };
  const Case cases[] = {
      {"DBName", std::string("Wiskunde"), true},
      {"DBFilename", std::string("wiskunde.ndb"), true},
      {"DBUsername", std::string("admin"), true},
      {"DBPassword", std::string("geheim"), true},
      {"BackupDir", std::string("/tmp/backup"), false},
      {"SyncWebsite", std::string("https://school.example/"), true},
      {"SyncUser", std::string("leraar"), true},
      {"SyncUserID", TtiPropValue(int64_t{17}), true},
      {"SyncPassword", std::string("w8woord"), true},
      {"SaveSyncPassword", true, true},
      {"CheckUpdates", true, false},
      {"ShowNotSentOnChange", true, true},
      {"ShowCalcToetsAantal", true, true},
      {"OpenPuntenDefault", true, false},
  };
  for (const Case& c : cases) {
    // The state is reset for each case so that a mark left by an earlier case cannot make a later
    // case pass.
    view.SetObjectState(posClean);
    TCountingObserver observer;
    // A fresh observer per case, so its count reflects only this one Set.
    view.AttachObserver(&observer);
    const TtiProperty& prop = view.Properties().Get(c.property);
    prop.Set(view, c.value);
    EXPECT_EQ(prop.Get(view), c.value) << c.property;
    EXPECT_EQ(view.ObjectState() == posUpdate, c.marks) << c.property;
    EXPECT_EQ(observer.count > 0, c.marks) << c.property;
    view.DetachObserver(&observer);
  }
  // The values land in the wrapped TEnvironment itself, so the view writes through to it.
  EXPECT_EQ(env.SyncPassword(), "w8woord");
  EXPECT_EQ(env.SyncUserID(), 17);
  // Boekenmap is left out of the cases because it is not read back as written: the environment
  // adds a trailing slash, so "/tmp/boeken" comes back as "/tmp/boeken/".
  view.Properties().Get("Boekenmap").Set(view, std::string("/tmp/boeken"));
  EXPECT_EQ(env.Boekenmap(), "/tmp/boeken/");
}

TEST(DisplayUploadPunt, WaardeTexts) {
  TDisplayFixture f;
  TPuntData record;
  // The row wraps an empty point record plus the fixture's membership record for a pupil, which
  // supplies Leerling, Klas and Nummer.
  TDisplayUploadPunt row(&record, f.LidOf(f.dupont));
  EXPECT_EQ(TDisplayFixture::PropertyNames(row),
            (std::vector<std::string>{"Leerling", "Klas", "Nummer", "Waarde", "Commentaar"}));
  EXPECT_EQ(row.GetLeerling(), "Jan Dupont");
  EXPECT_EQ(row.GetKlas(), "3A");
  EXPECT_EQ(row.GetNummer(), "123");
  struct Case {
    double punt;
    const char* text;
  };
  // A Punt of -1 shows as empty, and the other negative values show the letter texts listed here.
  // Non-negative values use the regional comma with at most two decimals: 33.333333 gives "33,33"
  // and 75 gives "75".
  for (const Case& c : {Case{-1, ""}, Case{-65, "A"}, Case{-90.5, "Z"}, Case{-201, "\xC3\x89"}, Case{75, "75"},
                        Case{62.5, "62,5"}, Case{0, "0"}, Case{33.333333, "33,33"}}) {
    record.Punt = c.punt;
    EXPECT_EQ(row.Properties().Get("Waarde").GetString(row), c.text) << c.punt;
  }
  // A write to Waarde is parsed in the regional format, so "48,5" stores 48.5.
  row.Properties().Get("Waarde").Set(row, std::string("48,5"));
  EXPECT_DOUBLE_EQ(record.Punt, 48.5);
  // Text that does not parse throws EConvertError and leaves Punt as it was, as the next check
  // shows.
  EXPECT_THROW(row.SetWaarde("veel"), EConvertError);
  EXPECT_DOUBLE_EQ(record.Punt, 48.5);
  row.Properties().Get("Commentaar").Set(row, std::string("mooi"));
  EXPECT_EQ(record.Commentaar, "mooi");
  // The three properties taken from the membership are read-only; a Set on any of them throws an
  // Exception with this message.
  for (const char* name : {"Leerling", "Klas", "Nummer"}) {
    try {
      row.Properties().Get(name).Set(row, std::string("x"));
      ADD_FAILURE() << name;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Internal error: property is read-only");
    }
  }
  // A class number of 0 gives an empty Nummer text rather than "0".
  f.LidOf(f.dupont)->SetKlasNummer(0);
  EXPECT_EQ(row.GetNummer(), "");
}

// Builds a class display that owns one part record per code, all in the same vak. An empty code
// list gives a class without parts.
std::unique_ptr<TDisplayKlasVakonderdelen> Klas(const char* naam, int id, std::initializer_list<const char*> codes) {
  auto list = std::make_unique<TVakOnderDeelDataList>();
  for (const char* code : codes) {
    TVakOnderdeelData* data = list->AddItem();
    data->Code = code;
    data->Omschrijving = std::string("Onderdeel ") + code;
    data->VakCode = "WIS";
    data->VakOmschrijving = "Wiskunde";
  }
  auto klas = std::make_unique<TDisplayKlasVakonderdelen>(std::move(list));
  klas->Klas = naam;
  klas->KlasID = id;
  return klas;
}

TEST(DisplayKlasVakonderdelen, ChoosingParts) {
  TDisplayFixture f;
  TDisplaySelectKlasVakken klassen;
  klassen.Add(Klas("3A", 10, {"WIS1", "WIS2"}));
  klassen.Add(Klas("3B", 11, {"WIS1"}));
  klassen.Add(Klas("3C", 12, {}));
  // Nothing is chosen yet, so every class is listed, in insertion order and separated by comma and
  // space.
  EXPECT_FALSE(klassen.AllChosen());
  EXPECT_EQ(klassen.GetUnchosenKlassen(), "3A, 3B, 3C");
  // IndexOfKlas searches by KlasID and returns the position, or -1 when no class has that ID.
  EXPECT_EQ(klassen.IndexOfKlas(11), 1);
  EXPECT_EQ(klassen.IndexOfKlas(99), -1);

  TDisplayKlasVakonderdelen* a = klassen.GetItems(0);
  ASSERT_EQ(a->GetVakOnderdeelCount(), 2);
  TDisplayVakOnderdeelData* wis1 = a->GetVakOnderdelen(0);
  TDisplayVakOnderdeelData* wis2 = a->GetVakOnderdelen(1);
  const std::map<std::string, std::string> expected{
      {"VakOnderdeelCode", "WIS1"}, {"VakOnderdeel", "Onderdeel WIS1"}, {"VakCode", "WIS"}, {"Vak", "Wiskunde"}};
  EXPECT_EQ(TDisplayFixture::Texts(*wis1), expected);

  wis1->SetChosen(true);
  EXPECT_TRUE(wis1->IsChosen());
  TCountingObserver o1, o2, oKlas;
  wis1->AttachObserver(&o1);
  wis2->AttachObserver(&o2);
  a->AttachObserver(&oKlas);
  // Choosing wis2 takes the choice from wis1 in the same class. Each of the two parts and the
  // class notify exactly once.
  wis2->SetChosen(true);
  EXPECT_FALSE(wis1->IsChosen());
  EXPECT_TRUE(wis2->IsChosen());
  EXPECT_EQ(o1.count, 1);
  EXPECT_EQ(o2.count, 1);
  EXPECT_EQ(oKlas.count, 1);
  wis1->SetChosen(false);
  EXPECT_FALSE(a->HasChosen());
  wis2->SetChosen(true);
  wis1->DetachObserver(&o1);
  wis2->DetachObserver(&o2);
  a->DetachObserver(&oKlas);

  // Setting no part on the class without parts keeps it unchosen. 3A has dropped out because wis2
  // was chosen again above.
  klassen.GetItems(2)->SetChosen(nullptr);
  EXPECT_EQ(klassen.GetUnchosenKlassen(), "3B, 3C");
  klassen.GetItems(1)->GetVakOnderdelen(0)->SetChosen(true);
  EXPECT_EQ(klassen.GetUnchosenKlassen(), "3C");
  // An empty selection counts as fully chosen and lists no classes.
  TDisplaySelectKlasVakken none;
  EXPECT_TRUE(none.AllChosen());
  EXPECT_EQ(none.GetUnchosenKlassen(), "");
}

}  // namespace
}  // namespace notilo
