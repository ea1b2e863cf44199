/*
 * Tests the IsValid checks of the gradebook model types. Each test breaks fields on purpose and
 * compares the full ordered list of error texts, each written as "property: message", with
 * expected strings. Simple objects are built on the stack. Columns, pupils and points come from
 * the ModelFixture helpers, so that checks that look at sibling columns or at a column's maximum
 * have a gradebook to search. Most IsValid calls start from an empty list, as the seeded "Oud"
 * entry shows. TRapportPeriode instead adds to what the list already holds, so the test clears the
 * list before its calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/mdlnotilo.h"
#include "model_fixture.h"

namespace notilo {
namespace {

using Errors = std::vector<std::string>;

// Builds the expected empty-field text: Empty("Code") gives "Code: Code mag niet leeg zijn".
std::string Empty(const std::string& field) { return field + ": " + field + " mag niet leeg zijn"; }
// Builds the expected length text, which must match the model's message exactly: TooLong("Klas",
// "Klas", 10) gives Klas: "Klas" mag maximal 10 karakters bevatten.
std::string TooLong(const std::string& prop, const std::string& field, int limit) {
  return prop + ": \"" + field + "\" mag maximal " + std::to_string(limit) + " karakters bevatten.";
}

// One row of the table: setup changes an otherwise valid pupil, and expected is the whole ordered
// error list, where an empty list means IsValid must return true.
struct ValidationCase {
  const char* name;
  std::function<void(TPersoon&)> setup;
  Errors expected;
};

// Each pair of rows straddles a limit: today passes and today+1 fails, day 0 passes and -1 fails,
// and 7 digits pass while 8 fail. Names of 51 and 31 characters go one past 50 and 30. The empty
// first name is reported as VoorNaam but the too-long one as Voornaam, so that text is spelled
// out.
TEST(PersoonValidation, ChecksRunInOrder) {
  const ValidationCase cases[] = {
      {"valid", [](TPersoon&) {}, {}},
      {"both names empty", [](TPersoon& p) { p.SetNaam(""); p.SetVoornaam(""); },
       {Empty("Naam"), "VoorNaam: VoorNaam mag niet leeg zijn"}},
      {"born today", [](TPersoon& p) { p.SetGeboortedatum(Today()); }, {}},
      {"born tomorrow", [](TPersoon& p) { p.SetGeboortedatum(Today() + 1); },
       {"GeboorteDatum: Geboortedatum ligt in de toekomst"}},
      {"day zero", [](TPersoon& p) { p.SetGeboortedatum(0); }, {}},
      {"before day zero", [](TPersoon& p) { p.SetGeboortedatum(-1); },
       {"GeboorteDatum: Geboortedatum ligt te ver in het verleden"}},
      {"seven digits", [](TPersoon& p) { p.SetStamboekNummer("1234567"); }, {}},
      {"eight digits", [](TPersoon& p) { p.SetStamboekNummer("12345678"); },
       {TooLong("StamboekNummer", "StamboekNummer", 7)}},
      {"letter", [](TPersoon& p) { p.SetStamboekNummer("12a"); },
       {"StamboekNummer: Stamboeknummer kan alleen numeriek zijn"}},
      {"long names", [](TPersoon& p) { p.SetNaam(std::string(51, 'x')); p.SetVoornaam(std::string(31, 'y')); },
       {TooLong("Naam", "Naam", 50), TooLong("Voornaam", "Voornaam", 30)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh pupil per case, with both names set, so only the case's setup can make it invalid;
    // setup takes TPersoon&, so these are the checks TLeerling gets through TPersoon.
    TLeerling leerling;
    leerling.SetNaam("Peeters");
    leerling.SetVoornaam("An");
    c.setup(leerling);
    TtiObjectErrors errors;
    // This entry never appears in any expected list, so IsValid must drop what the list held
    // before it runs.
    errors.AddError("Oud", "blijft niet");
    // The returned flag must agree with the list: true exactly when no error was added.
    EXPECT_EQ(leerling.IsValid(errors), c.expected.empty());
    EXPECT_EQ(ErrorTexts(errors), c.expected);
  }
}

TEST(OtherValidation, MessagesAndOrder) {
  TtiObjectErrors errors;
  TLid lid;
  // Eleven characters is one over the Klas limit of 10; the length error comes after the two
  // missing links Leerling and Groep.
  lid.SetKlas(std::string(11, 'k'));
  EXPECT_FALSE(lid.IsValid(errors));
  EXPECT_EQ(ErrorTexts(errors), (Errors{Empty("Leerling"), Empty("Groep"), TooLong("Klas", "Klas", 10)}));

  TGroep groep;
  EXPECT_FALSE(groep.IsValid(errors));
  EXPECT_EQ(ErrorTexts(errors), (Errors{Empty("Omschrijving")}));
  groep.SetOmschrijving(std::string(101, 'g'));
  // The comma expression runs IsValid first and then hands errors to ErrorTexts; the returned flag
  // is ignored here.
  EXPECT_EQ(ErrorTexts((groep.IsValid(errors), errors)), (Errors{TooLong("Omschrijving", "Omschrijving", 100)}));

  TVak vak;
  vak.SetPubliekeOmschrijving(std::string(51, 'p'));
  EXPECT_FALSE(vak.IsValid(errors));
  EXPECT_EQ(ErrorTexts(errors),
            (Errors{Empty("Code"), Empty("Naam"), TooLong("PubliekeOmschrijving", "PubliekeOmschrijving", 50)}));

  TBron bron;
  bron.SetCode(std::string(21, 'c'));
  EXPECT_FALSE(bron.IsValid(errors));
  // A TBron with no id, type or subtype reports those three, then the empty Omschrijving, and only
  // then the too-long Code.
  EXPECT_EQ(ErrorTexts(errors), (Errors{"BronID: Geen bron ID", "BronType: Onbekend brontype",
                                        "BronSubType: Onbekend bronsubtype", Empty("Omschrijving"),
                                        TooLong("Code", "Code", 20)}));

  TAfwezigCode code;
  code.SetCode(std::string(11, 'a'));
  code.SetOmschrijving(std::string(256, 'o'));
  EXPECT_FALSE(code.IsValid(errors));
  EXPECT_EQ(ErrorTexts(errors), (Errors{TooLong("Code", "Code", 10), TooLong("Omschrijving", "Omschrijving", 255)}));
  TAfwezigCode empty;
  // The two length errors from the previous object are gone, so this call started from an empty
  // list.
  EXPECT_EQ(ErrorTexts((empty.IsValid(errors), errors)), (Errors{Empty("Code"), Empty("Omschrijving")}));

  TRapportPeriode periode;
  // TRapportPeriode keeps the seeded "X: eerder" in front of its own errors, so the list is
  // cleared by hand before each check.
  errors.Clear();
  errors.AddError("X", "eerder");
  EXPECT_FALSE(periode.IsValid(errors));
  EXPECT_EQ(ErrorTexts(errors), (Errors{"X: eerder", Empty("Code"), Empty("Omschrijving")}));
  periode.SetCode(std::string(11, 'c'));
  periode.SetOmschrijving(std::string(51, 'o'));
  errors.Clear();
  EXPECT_EQ(ErrorTexts((periode.IsValid(errors), errors)),
            (Errors{TooLong("Code", "Code", 10), TooLong("Omschrijving", "Omschrijving", 50)}));
}

// ModelFixture supplies the gradebook, group and helpers needed to check a column against its
// sibling columns.
class ToetsValidation : public ModelFixture {};

TEST_F(ToetsValidation, ColumnChecksRunInOrder) {
  TtiObjectErrors errors;
  TIngaveToets bare;
  EXPECT_FALSE(bare.IsValid(errors));
  // A bare column reports six required fields in this fixed order, starting with its links to Vak
  // and Groep.
  EXPECT_EQ(ErrorTexts(errors), (Errors{Empty("Vak"), Empty("Groep"), Empty("Code"), Empty("Omschrijving"),
                                        "TypeBeoordeling: Type beoordeling is verplicht",
                                        "ValueType: Type quotering moet ingegeven zijn"}));

  TIngaveToets* a = AddIngave("A", 20);
  EXPECT_TRUE(a->IsValid(errors)) << errors.AsString();
  // 900 is the largest accepted maximum; 900.5 fails, and a wanted score of 901 also exceeds it.
  a->SetMaximum(TFixed::FromInt(900));
  EXPECT_TRUE(a->IsValid(errors));
  a->SetMaximum(TFixed::FromDouble(900.5));
  a->SetGewenst(TFixed::FromInt(901));
  a->SetDatum(EncodeDate(2015, 3, 1));
  // The same day for date and publication date fails, so publication must fall strictly after the
  // date.
  a->SetPublicatieDatum(EncodeDate(2015, 3, 1));
  a->SetCode("A B");
  // The sibling "a" causes no error yet because this column's code is still "A B"; it is used by
  // the duplicate check below.
  AddIngave("a", 10);
  EXPECT_FALSE(a->IsValid(errors));
  EXPECT_EQ(ErrorTexts(errors), (Errors{"Code: Code mag geen spatie bevatten",
                                        "Maximum: Het maximum kan niet groter zijn dan 900",
                                        "PublicatieDatum: Publicatiedatum moet na datum liggen",
                                        "Gewenst: Gewenste quotering mag niet groter zijn dan de maximum quotering."}));
  a->SetCode("A");
  // "A" now collides with "a", so codes are compared without regard to case, and the duplicate
  // error is listed first.
  EXPECT_EQ(ErrorTexts((a->IsValid(errors), errors))[0], "Code: Code komt reeds voor bij deze groep en dit vak");
  a->SetCode(std::string(11, 'L'));
  a->SetOmschrijving(std::string(81, 'o'));
  // Codes of 11 and descriptions of 81 characters are one over the limits of 10 and 80.
  EXPECT_EQ(ErrorTexts((a->IsValid(errors), errors))[0], TooLong("Code", "Code", 10));
  EXPECT_EQ(ErrorTexts(errors)[1], TooLong("Omschrijving", "Omschrijving", 80));
}

TEST_F(ToetsValidation, SameCodeOnlyCountsInTheSameSubjectAndWhenNotDeleted) {
  TtiObjectErrors errors;
  TIngaveToets* a = AddIngave("A", 20);
  // A column with code "A" in a second subject does not collide with "A" in the first.
  TVak* other = groep->Vakken()->AddVak(true);
  AddIngave("A", 10, other);
  EXPECT_TRUE(a->IsValid(errors));
  TIngaveToets* twin = AddIngave("a", 10);
  EXPECT_FALSE(a->IsValid(errors));
  // A deleted twin no longer counts as a duplicate.
  twin->SetDeleted(true);
  EXPECT_TRUE(a->IsValid(errors));
}

TEST_F(ToetsValidation, CalculatedColumnChecks) {
  TtiObjectErrors errors;
  AddIngave("A", 10);
  TBerekenToets* t = AddBereken("T", "");
  EXPECT_FALSE(t->IsValid(errors));
  // With an empty formula, only the Formule error is reported.
  EXPECT_EQ(ErrorTexts(errors), (Errors{Empty("Formule")}));
  t->SetFormule("A+Q");
  EXPECT_EQ(ErrorTexts((t->IsValid(errors), errors)),
            (Errors{": Fout in formule : Onbekende of niet numerieke beoordeling : Q"}));
  t->SetFormule("A");
  t->SetRapportPeriode(std::make_unique<TRapportPeriode>());
  // An attached report period is validated together with the column, and its own errors land in
  // the column's list.
  EXPECT_EQ(ErrorTexts((t->IsValid(errors), errors)), (Errors{Empty("Code"), Empty("Omschrijving")}));
  // Grows "A", "A+A", … by two characters at a time, so the loop stops at 513 characters, one over
  // the limit.
  std::string longFormula = "A";
  while (longFormula.size() <= 512) longFormula += "+A";
  t->SetFormule(longFormula);
  // The maximum is set and the period removed so that the length error is the only one left.
  t->SetMaximum(TFixed::FromInt(100));
  t->SetRapportPeriode(nullptr);
  EXPECT_EQ(ErrorTexts((t->IsValid(errors), errors)), (Errors{TooLong("Formule", "Formule", 512)}));
}

TEST_F(ToetsValidation, PointChecks) {
  TtiObjectErrors errors;
  TIngaveToets* a = AddIngave("A", 20);
  TLeerling* leerling = AddLeerling("Peeters");
  // Against a maximum of 20, both 20 and 0 pass while 20.01 and -1 fail; the limit is shown with a
  // comma and two decimals.
  const std::pair<double, Errors> cases[] = {
      {20, {}},
      {0, {}},
      {20.01, {"Value: Punt moet kleiner of gelijk aan 20,00"}},
      {-1, {"Value: Punt moet positief zijn"}},
  };
  for (const auto& [value, expected] : cases) {
    // Each iteration gets the same pupil's point for this column and overwrites its value.
    TBasePunt* punt = SetPunt(leerling, a, 0);
    punt->GetValue()->SetAsFloat(TFixed::FromDouble(value));
    EXPECT_EQ(ErrorTexts((punt->IsValid(errors), errors)), expected) << value;
  }
  // With absence code "A", the point passes.
  TBasePunt* absent = SetPunt(leerling, a, -1, "A");
  EXPECT_TRUE(absent->IsValid(errors));

  a->SetMaximum(TFixed());
  // With a default maximum, a point of 1000 passes.
  TBasePunt* anyValue = SetPunt(leerling, a, 1000);
  EXPECT_TRUE(anyValue->IsValid(errors));

  TIngavePunt orphan;
  // A point outside any gradebook misses its pupil and column, then exceeds the limits of 10 and
  // 255.
  orphan.SetAfwezigheidsCode(std::string(11, 'x'));
  orphan.SetCommentaar(std::string(256, 'c'));
  EXPECT_EQ(ErrorTexts((orphan.IsValid(errors), errors)),
            (Errors{Empty("Leerling"), Empty("Toets"), TooLong("AfwezigheidsCode", "AfwezigheidsCode", 10),
                    TooLong("Commentaar", "Commentaar", 255)}));

  TBasePunt* noPupil = notilo->Punten()->AddPunt(a, true);
  a->SetMaximum(TFixed::FromInt(10));
  // The maximum is read when IsValid runs, not when the point is added: 11 fails against the new
  // maximum of 10.
  noPupil->GetValue()->SetAsFloat(TFixed::FromInt(11));
  EXPECT_EQ(ErrorTexts((noPupil->IsValid(errors), errors)),
            (Errors{Empty("Leerling"), "Value: Punt moet kleiner of gelijk aan 10,00"}));

  TIngaveToets* tekst = AddIngave("TXT", 10);
  tekst->SetValueType(vtCharacter);
  TBasePunt* letters = SetPunt(leerling, tekst, -1);
  letters->GetValue()->SetAsString("ABCDEF");
  // A character column accepts at most 5 characters, and "ABCDEF" has six.
  EXPECT_EQ(ErrorTexts((letters->IsValid(errors), errors)), (Errors{TooLong("Value", "Value", 5)}));
  TIngaveToets* symbool = AddIngave("SYM", 10);
  symbool->SetValueType(vtSymbol);
  TBasePunt* sym = SetPunt(leerling, symbool, -1);
  sym->GetValue();
  // In a symbol column, a value that was fetched but never given a symbol is an error.
  EXPECT_EQ(ErrorTexts((sym->IsValid(errors), errors)), (Errors{"Value: Geen symbool toegekend"}));
}

}  // namespace
}  // namespace notilo
