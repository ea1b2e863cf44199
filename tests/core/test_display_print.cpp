/*
 * Tests the print-side display objects. It covers FormatPrintValue, a per-pupil row for one test
 * (TDisplayPrintPunt), a pupil row holding up to fifteen results (TDisplayPrintPunten), and the
 * header describing those fifteen columns (TDisplayPrintToetsheader). Rows read pupil fields
 * through a membership and results through points. A missing membership empties the whole row,
 * while columns beyond the given points or tests publish "". The public Decimals field on a row
 * chooses how numeric results are rounded.
 */
#include <gtest/gtest.h>

#include "base/regional.h"
#include "core/mdldisplay.h"
#include "tests/core/display_fixture.h"

namespace notilo {
namespace {

TEST(PrintValue, DecimalsChooseTheFormat) {
  TDisplayFixture f;
  struct Case {
    const char* value;
    int decimals;
    const char* text;
  };
  // Decimals 0 and 1 round half away from zero: "7.6" gives "8", "7.25" gives "7,3", "-2.25" gives
  // "-2,3". Any other count, including 3, 4, 5 and -1, gives two decimals, and "7.125" gives
  // "7,13". The value -0.001 prints "0,00" with no minus sign.
  const Case cases[] = {
      {"7.6", 0, "8"},     {"7", 0, "7"},        {"0.4", 0, "0"},      {"7.25", 1, "7,3"},   {"7", 1, "7,0"},
      {"0.05", 1, "0,1"},  {"7", 2, "7,00"},     {"7", 3, "7,00"},     {"7", 4, "7,00"},     {"7", 5, "7,00"},
      {"7", -1, "7,00"},   {"7.125", 2, "7,13"}, {"1234.5", 2, "1234,50"}, {"-2.25", 1, "-2,3"}, {"-0.001", 2, "0,00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPrintValue(DispFx(c.value), c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST(DisplayPrintPunt, TextsOfAPupilRow) {
  TDisplayFixture f;
  TBasePunt* punt = f.AddFloatPunt(f.t1, f.dubois, "7.25");
  punt->SetCommentaar("netjes");
  TDisplayPrintPunt row(punt, f.LidOf(f.dubois));
  // This row starts with two decimals, so 7.25 prints as "7,25". After Decimals is set to 1, the
  // same getter rounds to "7,3".
  EXPECT_EQ(row.Decimals, 2);
  EXPECT_EQ(TDisplayFixture::PropertyNames(row),
            (std::vector<std::string>{"Naam", "Voornaam", "KlasCode", "KlasNummer", "Beoordeling", "Afwezigheidscode",
                                      "Commentaar", "Geboortedatum", "Stamboeknummer", "SortKlasNummer", "SortNaam"}));
  const std::map<std::string, std::string> expected{
      {"Naam", "Dubois"},        {"Voornaam", "\xC3\x89lodie"},   {"KlasCode", "3A"},      {"KlasNummer", "7"},
      {"Beoordeling", "7,25"},   {"Afwezigheidscode", ""},        {"Commentaar", "netjes"}, {"Geboortedatum", "03/05/2010"},
      {"Stamboeknummer", "1234"}, {"SortKlasNummer", "3A007"},   {"SortNaam", "duboiselodie"}};
  EXPECT_EQ(TDisplayFixture::Texts(row), expected);
  row.Decimals = 1;
  EXPECT_EQ(row.GetBeoordeling(), "7,3");

  TBasePunt* afwezig = f.AddPunt(f.t1, f.dupont);
  // A point with an absence code shows no result, and the code appears under Afwezigheidscode.
  afwezig->SetAfwezigheidsCode("A");
  TDisplayPrintPunt absent(afwezig, f.LidOf(f.dupont));
  EXPECT_EQ(absent.GetBeoordeling(), "");
  EXPECT_EQ(absent.GetAfwezigheidscode(), "A");

  TBasePunt* letter = f.AddPunt(f.letters, f.dupont);
  // In a letter column the stored text is shown unchanged.
  letter->GetValue()->SetAsString("ZG");
  EXPECT_EQ(TDisplayPrintPunt(letter, f.LidOf(f.dupont)).GetBeoordeling(), "ZG");

  // Without a point the pupil fields still come from the membership. Without a membership every
  // property is "", even the point's result and comment.
  TDisplayPrintPunt withoutPunt(nullptr, f.LidOf(f.dupont));
  EXPECT_EQ(withoutPunt.GetBeoordeling(), "");
  EXPECT_EQ(withoutPunt.GetKlasNummer(), "123");
  TDisplayPrintPunt withoutLid(punt, nullptr);
  for (const auto& [name, text] : TDisplayFixture::Texts(withoutLid)) EXPECT_EQ(text, "") << name;
}

TEST(DisplayPrintPunten, TextsOfASeveralTestsRow) {
  TDisplayFixture f;
  RegionalSettings().ShortDateFormat = "dd.mm.yyyy";
  TBasePunt* p1 = f.AddFloatPunt(f.t1, f.dubois, "7.6");
  TBasePunt* p2 = f.AddPunt(f.t1, f.dubois);
  p2->SetAfwezigheidsCode("A");
  TBasePunt* p3 = f.AddPunt(f.letters, f.dubois);
  p3->GetValue()->SetAsString("B");
  TBasePunt* p4 = f.AddPunt(f.t1, f.dubois);
  // Value-initialisation leaves every slot after index 3 null. Slot 0 is Beoordeling1, so
  // GetBeoordeling(k) counts from 1.
  TPrintPunten punten{};
  punten[0] = p1;
  punten[1] = p2;
  punten[2] = p3;
  punten[3] = p4;
  TDisplayPrintPunten row(f.LidOf(f.dubois), punten);
  // This row starts with zero decimals, so 7.6 in slot 1 shows as "8".
  EXPECT_EQ(row.Decimals, 0);
  std::vector<std::string> names{"Naam", "Voornaam", "KlasCode", "KlasNummer", "Geboortedatum", "Stamboeknummer"};
  // Fifteen numbered Beoordeling properties sit between the pupil fields and the two sort keys.
  for (int k = 1; k <= 15; ++k) names.push_back("Beoordeling" + std::to_string(k));
  names.push_back("SortKlasNummer");
  names.push_back("SortNaam");
  EXPECT_EQ(TDisplayFixture::PropertyNames(row), names);

  EXPECT_EQ(row.GetNaam(), "Dubois");
  // Here KlasNummer is padded to two characters (" 7"), shows 12 unchanged and shows 0 as "". The
  // one-test row above gives "123" for the other pupil.
  EXPECT_EQ(row.GetKlasNummer(), " 7");
  EXPECT_EQ(row.Properties().Get("Beoordeling1").GetString(row), "8");
  EXPECT_EQ(row.GetBeoordeling(2), "A");
  EXPECT_EQ(row.GetBeoordeling(3), "B");
  EXPECT_EQ(row.GetBeoordeling(4), "");
  EXPECT_EQ(row.GetBeoordeling(15), "");

  TLid* lid = f.LidOf(f.dubois);
  // When the membership ended before today, Naam becomes "(surname first name)". Voornaam becomes
  // a line break, "uit klas op " and the end date in the regional short format. An end date after
  // today restores the plain names.
  lid->SetTot(Today() - 1);
  EXPECT_EQ(row.GetNaam(), "(Dubois \xC3\x89lodie)");
  EXPECT_EQ(row.GetVoornaam(), "\r\nuit klas op " + FormatDateTime("dd.mm.yyyy", Today() - 1));
  lid->SetTot(Today() + 2);
  EXPECT_EQ(row.GetNaam(), "Dubois");
  EXPECT_EQ(row.GetVoornaam(), "\xC3\x89lodie");

  lid->SetKlasNummer(12);
  EXPECT_EQ(row.GetKlasNummer(), "12");
  lid->SetKlasNummer(0);
  EXPECT_EQ(row.GetKlasNummer(), "");

  // A null membership gives "" for every property even though the points are set.
  TDisplayPrintPunten withoutLid(nullptr, punten);
  for (const auto& [name, text] : TDisplayFixture::Texts(withoutLid)) EXPECT_EQ(text, "") << name;
}

TEST(DisplayPrintToetsheader, ColumnsBeyondTheListAreEmpty) {
  TDisplayFixture f;
  RegionalSettings().ShortDateFormat = "dd.mm.yyyy";
  f.t1->SetDatum(EncodeDate(2024, 3, 9));
  f.t1->SetGenormeerd(true);
  f.AddFloatPunt(f.t1, f.dubois, "12");
  f.AddFloatPunt(f.t1, f.dupont, "15");
  TIngaveToets* t2 = f.AddIngaveToets("T2", vtNumerical, DispFx("12.5"));
  TIngaveToets* t3 = f.AddIngaveToets("T3", vtNumerical, TFixed());
  TPrintToetsList toetsen;
  toetsen.Add(f.t1);
  toetsen.Add(t2);
  toetsen.Add(t3);
  TDisplayPrintToetsheader header(&toetsen);
  const TtiPropertyTable& props = header.Properties();
  // There are six properties per column (Code, Datum, Omschrijving, Maximum, Genormeerd, Average)
  // for fifteen columns, then Groep and Vak: 15*6+2 = 92, so the last column ends at 89 and Groep
  // and Vak are 90 and 91.
  ASSERT_EQ(props.Count(), 15 * 6 + 2);
  EXPECT_EQ(props[0].Name, "Code1");
  EXPECT_EQ(props[5].Name, "Average1");
  EXPECT_EQ(props[6].Name, "Code2");
  EXPECT_EQ(props[89].Name, "Average15");
  EXPECT_EQ(props[90].Name, "Groep");
  EXPECT_EQ(props[91].Name, "Vak");

  const std::map<std::string, std::string> texts = TDisplayFixture::Texts(header);
  EXPECT_EQ(texts.at("Code1"), "T1");
  // Datum keeps only day and month in the regional dotted form. Average1 is the mean of 12 and 15,
  // which is 13,5.
  EXPECT_EQ(texts.at("Datum1"), "09.03");
  EXPECT_EQ(texts.at("Omschrijving1"), "Toets T1");
  EXPECT_EQ(texts.at("Maximum1"), "20");
  EXPECT_EQ(texts.at("Genormeerd1"), "Ja");
  EXPECT_EQ(texts.at("Average1"), "13,5");
  EXPECT_EQ(texts.at("Maximum2"), "12,5");
  EXPECT_EQ(texts.at("Genormeerd2"), "Nee");
  // t3 has a default TFixed maximum, which shows as "".
  EXPECT_EQ(texts.at("Maximum3"), "");
  EXPECT_EQ(texts.at("Groep"), "5 Latijn");
  EXPECT_EQ(texts.at("Vak"), "Wiskunde");
  for (int k = 4; k <= 15; ++k) {
    for (const char* name : {"Code", "Datum", "Omschrijving", "Maximum", "Genormeerd", "Average"}) {
      EXPECT_EQ(texts.at(name + std::to_string(k)), "") << name << k;
    }
  }
  // An empty test list gives "" for Groep and Vak.
  TPrintToetsList empty;
  TDisplayPrintToetsheader none(&empty);
  EXPECT_EQ(none.GetGroep(), "");
  EXPECT_EQ(none.GetVak(), "");
}

}  // namespace
}  // namespace notilo
