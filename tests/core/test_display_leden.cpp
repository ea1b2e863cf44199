/*
 * Tests the display wrappers that turn memberships, groups, tests and subject-selection nodes into
 * text properties for views. Each test builds a TDisplayFixture, wraps model objects in display
 * objects such as TDisplayLid, TDisplayToets or TDisplaySelectGroep, and compares published
 * property names and texts, mostly through the fixture's PropertyNames and Texts helpers. Several
 * tests change the model after the wrapper exists, to check that getters read live values and that
 * observers attached to a view are notified. The list helpers GetSortedLeden,
 * FillDisplayLeden(Sorted), AddDisplayLid and DeleteDisplayLid are checked against the fixture
 * group, whose pupil verborgen never shows up in the sorted lists.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/datetime.h"
#include "base/regional.h"
#include "core/mdldisplay.h"
#include "tests/core/display_fixture.h"

namespace notilo {
namespace {

using Names = std::vector<std::string>;

// IntToStrOrEmpty hides only 0 and keeps the sign of negatives. CurrToStrOrEmpty hides a default
// TFixed and prints a comma separator with no trailing zeros, so "12.5" gives "12,5" and "20"
// gives "20".
TEST(DisplayTextHelpers, Texts) {
  TDisplayFixture f;
  EXPECT_EQ(IntToStrOrEmpty(0), "");
  EXPECT_EQ(IntToStrOrEmpty(-3), "-3");
  EXPECT_EQ(IntToStrOrEmpty(42), "42");
  EXPECT_EQ(BoolToJaNee(true), "Ja");
  EXPECT_EQ(BoolToJaNee(false), "Nee");
  EXPECT_EQ(GeslachtToStr(man), "Man");
  EXPECT_EQ(GeslachtToStr(vrouw), "Vrouw");
  EXPECT_EQ(CurrToStrOrEmpty(TFixed()), "");
  EXPECT_EQ(CurrToStrOrEmpty(DispFx("12.5")), "12,5");
  EXPECT_EQ(CurrToStrOrEmpty(DispFx("20")), "20");
}

TEST(DisplayTextHelpers, SortOrderIgnoresCaseAndAccents) {
  TDisplayFixture f;
  // The escaped bytes start a word with an accented capital. It lands between "eb" and "Ezel", so
  // the comparison folds both case and accent. Digits compare as text, so "10" comes before "3A",
  // and "3A" before "3b".
  std::vector<std::string> texts{"3b", "\xC3\x89" "cole", "3A", "Ezel", "eb", "10"};
  std::sort(texts.begin(), texts.end(), DisplayTextLess);
  EXPECT_EQ(texts, (std::vector<std::string>{"10", "3A", "3b", "eb", "\xC3\x89" "cole", "Ezel"}));
}

TEST(DisplayTextHelpers, DatumToStrIgnoresRegionalSeparatorAndDayZero) {
  TDisplayFixture f;
  // The regional format is set to use dots, yet DatumToStr still writes dd/mm/yyyy with slashes.
  // It drops the time of day and gives "" for any value whose day part is 0, both 0 and 0.4.
  RegionalSettings().ShortDateFormat = "dd.mm.yyyy";
  EXPECT_EQ(DatumToStr(EncodeDate(2010, 5, 3)), "03/05/2010");
  EXPECT_EQ(DatumToStr(EncodeDateTime(2010, 5, 3, 14, 30, 0)), "03/05/2010");
  EXPECT_EQ(DatumToStr(0), "");
  EXPECT_EQ(DatumToStr(0.4), "");
}

TEST(DisplayLid, PublishesItsPropertiesInOrder) {
  TDisplayFixture f;
  TDisplayLid view(f.LidOf(f.dubois));
  // This is the published order a consumer sees, so adding or moving a property changes this list.
  EXPECT_EQ(TDisplayFixture::PropertyNames(view),
            (Names{"LBID", "Van", "Tot", "Verbergen", "Tonen", "Voornaam", "Naam", "Geboortedatum", "Geslacht",
                   "Klasnummer", "KlasCode", "KlasID", "SortKlasNummer", "SortNaam"}));
  // Consumers find properties without regard to case.
  EXPECT_EQ(view.Properties().Get("klascode").GetString(view), "3A");
}

TEST(DisplayLid, TextsOfAMembership) {
  TDisplayFixture f;
  TLid* lid = f.LidOf(f.dubois);
  // LB_ID -1 and KL_ID 0 both show as "", unlike IntToStrOrEmpty(-3), which keeps the sign. Later,
  // 55 and 9 show as numbers.
  lid->SetLB_ID(-1);
  lid->SetKL_ID(0);
  lid->SetVan(EncodeDate(2023, 9, 1));
  lid->SetTonen(true);
  TDisplayLid view(lid);
  // SortKlasNummer is the class code plus the class number padded to three digits ("3A" and 7 give
  // "3A007"). SortNaam is surname then first name, lowercased and with the accent folded.
  const std::map<std::string, std::string> expected{
      {"LBID", ""},           {"Van", "01/09/2023"},       {"Tot", ""},         {"Verbergen", "Nee"},
      {"Tonen", "Ja"},        {"Voornaam", "\xC3\x89lodie"}, {"Naam", "Dubois"}, {"Geboortedatum", "03/05/2010"},
      {"Geslacht", "Vrouw"},  {"Klasnummer", "7"},           {"KlasCode", "3A"},  {"KlasID", ""},
      {"SortKlasNummer", "3A007"}, {"SortNaam", "duboiselodie"}};
  EXPECT_EQ(TDisplayFixture::Texts(view), expected);

  lid->SetLB_ID(55);
  lid->SetKL_ID(9);
  // A class number of 0 shows as "" but still pads to "3A000" in the sort key. A number of 123
  // fills all three digits.
  lid->SetKlasNummer(0);
  EXPECT_EQ(view.GetLBID(), "55");
  EXPECT_EQ(view.GetKlasID(), "9");
  EXPECT_EQ(view.GetKlasnummer(), "");
  EXPECT_EQ(view.GetSortKlasNummer(), "3A000");
  lid->SetKlasNummer(123);
  EXPECT_EQ(view.GetSortKlasNummer(), "3A123");
}

TEST(DisplayLid, EmptyWithoutMembershipOrPupil) {
  TDisplayFixture f;
  // A null membership and a membership whose pupil is null both give "" for every property,
  // including the membership's own dates and IDs.
  TDisplayLid none(nullptr);
  for (const auto& [name, text] : TDisplayFixture::Texts(none)) EXPECT_EQ(text, "") << name;
  TLid* lid = f.LidOf(f.dupont);
  lid->SetLeerling(nullptr);
  TDisplayLid withoutPupil(lid);
  EXPECT_FALSE(withoutPupil.HasLeerling());
  for (const auto& [name, text] : TDisplayFixture::Texts(withoutPupil)) EXPECT_EQ(text, "") << name;
}

TEST(DisplayLid, FollowsMembershipAndPupilAndForgetsAFreedMembership) {
  TDisplayFixture f;
  TLid* lid = f.LidOf(f.dupont);
  TDisplayLid view(lid);
  TCountingObserver observer;
  // A membership change (SetKlas) and a pupil change (SetVoornaam) each reach the view's observer
  // once.
  view.AttachObserver(&observer);
  lid->SetKlas("4B");
  f.dupont->SetVoornaam("Jens");
  EXPECT_EQ(observer.count, 2);
  EXPECT_EQ(view.GetVoornaam(), "Jens");
  // A membership moved to another pupil: the view follows the new pupil only.
  lid->SetLeerling(f.dubois);
  EXPECT_EQ(view.GetNaam(), "Dubois");
  // After the move, changes to the old pupil no longer notify the view. Changes to the new pupil
  // notify it once.
  const int seen = observer.count;
  f.dupont->SetNaam("Dupont-Peeters");
  EXPECT_EQ(observer.count, seen);
  f.dubois->SetNaam("Dubois-Martin");
  EXPECT_EQ(observer.count, seen + 1);
  // Removing the membership from the gradebook's Leden list makes the view drop its pointer. Its
  // getters then return "" instead of reading the removed object.
  f.notilo->Leden()->Remove(lid);
  EXPECT_EQ(view.Lid(), nullptr);
  EXPECT_EQ(view.GetNaam(), "");
  view.DetachObserver(&observer);
}

TEST(DisplayLeden, SortedListsSkipHiddenMembers) {
  TDisplayFixture f;
  // Dupond in class 3B with number 2 sorts between Dubois and Dupont by name, and after both 3A
  // pupils by number ("3B002").
  TLeerling* dupond = f.AddLeerling("Dupond", "Anna", "3B", 2);
  struct Case {
    TLeerlingSort sort;
    Names keys;
  };
  const Case cases[] = {
      {lsNaam, {"duboiselodie", "dupondanna", "dupontjan"}},
      {lsNummer, {"3A007", "3A123", "3B002"}},
  };
  for (const Case& c : cases) {
    // The map keys are the sort keys. The hidden pupil verborgen appears in neither order.
    const TSortedLeden sorted = GetSortedLeden(*f.groep->Leden(), c.sort);
    Names keys;
    for (const auto& entry : sorted) keys.push_back(entry.first);
    EXPECT_EQ(keys, c.keys) << c.sort;
  }
  TBaseObjectList target;
  TCountingObserver observer;
  target.AttachObserver(&observer);
  // The fill returns the number of views added and notifies the target's observer once for the
  // whole fill, not once per item.
  EXPECT_EQ(FillDisplayLedenSorted(*f.groep->Leden(), target, lsNaam), 3);
  EXPECT_EQ(observer.count, 1);
  EXPECT_EQ(target.ItemAs<TDisplayLid>(1)->Lid(), f.LidOf(dupond));
  target.DetachObserver(&observer);

  // FillDisplayLeden takes its order from the configuration's LeerlingSort. With lsNummer, the 3B
  // pupil moves to index 2.
  f.notilo->Configuratie()->SetLeerlingSort(lsNummer);
  EXPECT_EQ(FillDisplayLeden(*f.groep->Leden(), target), 3);
  EXPECT_EQ(target.ItemAs<TDisplayLid>(2)->Lid(), f.LidOf(dupond));

  // AddDisplayLid appends even the hidden member. DeleteDisplayLid finds the view by its
  // membership, so removing Dubois shifts Dupont to index 0.
  AddDisplayLid(target, f.LidOf(f.verborgen));
  EXPECT_EQ(target.Count(), 4);
  DeleteDisplayLid(target, *f.LidOf(f.dubois));
  EXPECT_EQ(target.Count(), 3);
  EXPECT_EQ(target.ItemAs<TDisplayLid>(0)->Lid(), f.LidOf(f.dupont));
}

TEST(DisplayGroepToets, TextsOfGroupAndTests) {
  TDisplayFixture f;
  TDisplayGroep groep(f.groep);
  EXPECT_EQ(groep.GetOmschrijving(), "5 Latijn");
  EXPECT_EQ(TDisplayGroep(nullptr).GetOmschrijving(), "");

  f.t1->SetDatum(EncodeDate(2024, 1, 15));
  // Line breaks in the competences become two spaces after the "Competenties: " prefix. Gewenst
  // gets its own "Gewenste score: " prefix.
  f.t1->SetCompetenties("lezen\r\nschrijven");
  TDisplayToets ingave(f.t1);
  EXPECT_EQ(TDisplayFixture::PropertyNames(ingave),
            (Names{"Groep", "Code", "Omschrijving", "Competenties", "Datum", "Maximum", "Gewenst", "Beoordeling",
                   "BeoordelingOmschrijving", "Vak"}));
  const std::map<std::string, std::string> expected{{"Groep", "5 Latijn"},
                                                    {"Code", "T1"},
                                                    {"Omschrijving", "Toets T1"},
                                                    {"Competenties", "Competenties: lezen  schrijven"},
                                                    {"Datum", "15/01/2024"},
                                                    {"Maximum", "20"},
                                                    {"Gewenst", "Gewenste score: 10"},
                                                    {"Beoordeling", "EX"},
                                                    {"BeoordelingOmschrijving", "Examen"},
                                                    {"Vak", "Wiskunde"}};
  EXPECT_EQ(TDisplayFixture::Texts(ingave), expected);

  // With no competences the prefix still shows, and with no maximum the Maximum text is "".
  // Changing t1's maximum is seen by the existing view.
  EXPECT_EQ(TDisplayToets(f.letters).GetCompetenties(), "Competenties: ");
  EXPECT_EQ(TDisplayToets(f.letters).GetMaximum(), "");
  f.t1->SetMaximum(DispFx("12.5"));
  EXPECT_EQ(ingave.GetMaximum(), "12,5");

  // For a calculated column, Competenties shows the formula after "Formule: " and Gewenst is "".
  TBerekenToets* tot = f.AddBerekenToets("TOT", "(1*'T1')");
  TDisplayToets bereken(tot);
  EXPECT_EQ(bereken.GetCompetenties(), "Formule: (1*'T1')");
  EXPECT_EQ(bereken.GetGewenst(), "");

  TDisplayToets none(nullptr);
  for (const auto& [name, text] : TDisplayFixture::Texts(none)) EXPECT_EQ(text, "") << name;
}

TEST(DisplaySelectTree, GroupNodeFollowsItsSubjectNodes) {
  TDisplayFixture f;
  TVak* frans = f.groep->Vakken()->AddVak(false);
  frans->SetNaam("Frans");
  frans->SetGroep(f.groep);
  // The subject nodes outlive the tree that refers to them.
  TDisplaySelectVak wis(f.vak);
  TDisplaySelectVak fr(frans);
  TDisplaySelectGroepen tree;
  // The tree owns the group node, and g keeps a raw pointer for the later checks.
  auto groepNode = std::make_unique<TDisplaySelectGroep>(f.groep);
  TDisplaySelectGroep* g = groepNode.get();
  tree.Add(std::move(groepNode));
  // Vakken only refers to the subject nodes; the stack objects wis and fr are not owned by the
  // group.
  g->Vakken().Add(&wis);
  g->Vakken().Add(&fr);

  EXPECT_EQ(tree.GetItems(0)->GetOmschrijving(), "5 Latijn");
  EXPECT_EQ(wis.GetOmschrijving(), "Wiskunde");
  EXPECT_EQ(wis.GetGroep(), f.groep);
  // With two unblocked subjects and nothing chosen, the group can be selected but reports not
  // selected.
  EXPECT_TRUE(g->CanSelect());
  EXPECT_FALSE(g->GetSelected());

  TCountingObserver observer;
  g->AttachObserver(&observer);
  // One of two subjects selected makes the group partially selected. Selecting the group selects
  // all of them with a single notification, and repeating SetSelected(true) sends none.
  wis.SetSelected(true);
  EXPECT_TRUE(g->IsPartiallySelected());
  g->SetSelected(true);
  EXPECT_EQ(observer.count, 1);
  EXPECT_TRUE(g->GetSelected());
  EXPECT_FALSE(g->IsPartiallySelected());
  g->SetSelected(true);
  EXPECT_EQ(observer.count, 1);
  g->DetachObserver(&observer);

  // Through the published property, as the tree mediator writes it.
  g->Properties().Get("selected").Set(*g, TtiPropValue(false));
  // Clearing the group through its property clears every subject node.
  EXPECT_FALSE(wis.GetSelected());
  EXPECT_FALSE(fr.GetSelected());

  // SetGroep on a subject node throws for a group and for null alike, with the fixed message
  // checked below.
  EXPECT_THROW(wis.SetGroep(f.groep), Exception);
  try {
    wis.SetGroep(nullptr);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Groep kan alleen gezet worden via toekenning vak");
  }
  // Nodes without a model object show a placeholder text rather than "".
  EXPECT_EQ(TDisplaySelectGroep(nullptr).GetOmschrijving(), "(geen groep)");
  EXPECT_EQ(TDisplaySelectVak(nullptr).GetOmschrijving(), "(geen vak)");
}

TEST(DisplaySelectTree, OnlyBlockedSubjectsCannotBeSelectedButCountAsSelected) {
  TDisplayFixture f;
  TDisplaySelectVak wis(f.vak);
  // With its only subject blocked, the group cannot be selected yet reports selected.
  // SetSelected(true) leaves that subject selected and gives no partial state.
  wis.Blocked = true;
  TDisplaySelectGroep g(f.groep);
  g.Vakken().Add(&wis);
  EXPECT_FALSE(g.CanSelect());
  EXPECT_TRUE(g.GetSelected());
  g.SetSelected(true);
  EXPECT_TRUE(wis.GetSelected());
  EXPECT_FALSE(g.IsPartiallySelected());
}

}  // namespace
}  // namespace notilo
