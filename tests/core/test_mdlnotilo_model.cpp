/*
 * Exercises the gradebook model through the fixture's gradebook, group, subject and evaluation
 * type (`notilo`, `groep`, `vak`, `type`) and its helpers that add pupils, columns and points.
 * Most tests mark an object clean, change it, then read its `ObjectState` and the count of an
 * attached observer to tell whether a setter marked or notified it. Mementos are taken before a
 * run of changes and restored after, to show which fields they carry. Persistence tests register
 * recording visitors under a group name, save or read, and check which classes were visited.
 * Observers attached to model objects are detached before the test ends, so no object keeps a
 * pointer to a stack observer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/datetime.h"
#include "base/regional.h"
#include "core/mdlnotilo.h"
#include "model_fixture.h"
#include "opf/tipersistence.h"
#include "opf/tivisitor.h"

namespace notilo {
namespace {

// Counts every notification whatever the object or operation, so a test can tell "no notification"
// (0) from "exactly one" (1).
struct CountingObserver : TtiObserver {
  int count = 0;
  void Update(TtiObject*, TNotifyOperation) override { ++count; }
};

class ModelTest : public ModelFixture {};

// Built outside the fixture, so every list starts empty and the configuration holds no colours
// yet.
TEST_F(ModelTest, NewGradebookHasItsDefaults) {
  TNotilo fresh;
  EXPECT_EQ(fresh.Versie(), 0);
  EXPECT_EQ(fresh.UseCount(), 1);
  EXPECT_EQ(fresh.Leerlingen()->Count() + fresh.Groepen()->Count() + fresh.Leden()->Count() +
                fresh.Punten()->Count() + fresh.Bronnen()->Count(),
            0);
  EXPECT_EQ(fresh.Configuratie()->ObjectState(), posPK);
  EXPECT_EQ(fresh.Configuratie()->Owner(), &fresh);
  EXPECT_EQ(fresh.Configuratie()->RowHeight(), 20);
  EXPECT_EQ(fresh.Configuratie()->LeerlingSort(), lsNaam);
  EXPECT_EQ(fresh.Configuratie()->Colors()->Count(), 0);
  EXPECT_TRUE(fresh.Properties().Exists("UseCount"));
}

// The membership is first marked clean, so an unwanted change to `posUpdate` after an unchanged
// value would show.
TEST_F(ModelTest, SettingTheCurrentValueChangesNothing) {
  TLid* lid = notilo->Leden()->AddLid(false);
  lid->SetKlas("3A");
  lid->SetObjectState(posClean);
  CountingObserver observer;
  lid->AttachObserver(&observer);
  // The same class and the same hide flag again: neither marks nor notifies.
  lid->SetKlas("3A");
  lid->SetVerbergen(false);
  EXPECT_EQ(lid->ObjectState(), posClean);
  EXPECT_EQ(observer.count, 0);
  lid->SetKlas("3B");
  EXPECT_EQ(lid->ObjectState(), posUpdate);
  EXPECT_GT(observer.count, 0);
  lid->DetachObserver(&observer);
}

// Each field here is stored but neither marks its object nor notifies an observer; every case
// starts from `posClean` so a mark would show.
TEST_F(ModelTest, PlainFieldsAreStoredWithoutMarking) {
  TBerekenToets* t = AddBereken("T", "");
  TBron* bron = groep->Bronnen()->AddBron(false);
  TReferenceCount count;
  struct PlainCase {
    const char* name;
    TtiObject* object;
    std::function<void()> set;
    std::function<bool()> stored;
  };
  const PlainCase cases[] = {
      {"Schooljaar", notilo, [&] { notilo->SetSchooljaar(2015); }, [&] { return notilo->Schooljaar() == 2015; }},
      {"Name", notilo, [&] { notilo->SetName("3A"); }, [&] { return notilo->Name() == "3A"; }},
      {"InstellingID", bron, [&] { bron->SetInstellingID(7); }, [&] { return bron->InstellingID() == 7; }},
      {"SynchronisatieNodig", t, [&] { t->SetSynchronisatieNodig(!t->SynchronisatieNodig()); }, [] { return true; }},
      {"Flags", t, [&] { t->SetFlags(6); }, [&] { return t->Flags() == 6; }},
      {"Count", &count, [&] { count.SetCount(3); }, [&] { return count.Count() == 3; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.object->SetObjectState(posClean);
    CountingObserver observer;
    c.object->AttachObserver(&observer);
    c.set();
    EXPECT_TRUE(c.stored());
    EXPECT_EQ(c.object->ObjectState(), posClean);
    EXPECT_EQ(observer.count, 0);
    c.object->DetachObserver(&observer);
  }

  // Doorgestuurd is flag 0 and marks the column every time, also unchanged.
  t->SetDoorgestuurd(true);
  // The Flags case left 6, and Doorgestuurd is bit 0, so setting it gives 6 | 1 = 7.
  EXPECT_EQ(t->Flags(), 7u);
  t->SetObjectState(posClean);
  // Unlike the plain setters above, this marks the column even though the flag was already set.
  t->SetDoorgestuurd(true);
  EXPECT_EQ(t->ObjectState(), posUpdate);
  t->SetDoorgestuurd(false);
  // Clearing bit 0 of 7 gives back 6.
  EXPECT_EQ(t->Flags(), 6u);
  EXPECT_FALSE(t->Doorgestuurd());
}

TEST_F(ModelTest, SubjectAndMembershipMementosRestoreTheirValues) {
  vak->SetIV_ID(12);
  auto vakMemento = vak->CreateVakMemento();
  vak->SetCode("FRA");
  vak->SetNaam("Frans");
  vak->SetIV_ID(13);
  vak->SetPubliekeOmschrijving("Frans");
  vak->SetObjectState(posClean);
  // The memento was taken with the fixture's code and name and an empty public description, so
  // those come back; restoring also marks the subject `posUpdate`.
  vak->RestoreVakMemento(*vakMemento);
  EXPECT_EQ(vak->Code(), "WIS");
  EXPECT_EQ(vak->Naam(), "Wiskunde");
  EXPECT_EQ(vak->IV_ID(), 12);
  EXPECT_EQ(vak->PubliekeOmschrijving(), "");
  EXPECT_EQ(vak->ObjectState(), posUpdate);

  TLid* lid = AddLeerling("Peeters")->Leden()->GetItems(0);
  lid->SetLB_ID(5);
  lid->SetKlas("3A");
  lid->SetVan(EncodeDate(2015, 9, 1));
  auto lidMemento = lid->CreateLidMemento();
  lid->SetLB_ID(6);
  lid->SetKlas("3B");
  lid->SetVan(0);
  lid->SetTot(EncodeDate(2016, 6, 30));
  lid->SetVerbergen(true);
  lid->SetTonen(true);
  lid->SetObjectState(posClean);
  // LB_ID, the dates and both flags come back, but the class stays "3B", the value set after the
  // memento was taken, and the group is left as it was.
  lid->RestoreLidMemento(*lidMemento);
  EXPECT_EQ(lid->LB_ID(), 5);
  EXPECT_EQ(lid->Van(), EncodeDate(2015, 9, 1));
  EXPECT_EQ(lid->Tot(), 0);
  EXPECT_FALSE(lid->Verbergen());
  EXPECT_FALSE(lid->Tonen());
  EXPECT_EQ(lid->Klas(), "3B");
  EXPECT_EQ(lid->Groep(), groep);
  EXPECT_EQ(lid->ObjectState(), posUpdate);
}

TEST_F(ModelTest, UseCountStampsTheMinute) {
  // 535680 minutes is twelve 31-day months and 44640 one such month; in the expected sum 2015
  // gives 1915 year units, month 3 gives three month units and day 4 gives three day units, then
  // 10 hours and 20 minutes.
  EXPECT_EQ(TNotilo::UseCountOf(EncodeDateTime(2015, 3, 4, 10, 20, 0)),
            1915 * 535680 + 3 * 44640 + 3 * 1440 + 10 * 60 + 20);
  RegisterRecordingVisitor("SaveLid");
  TLid* lid = notilo->Leden()->AddLid(true);
  // Saving stamps the gradebook's use count with the current minute, and the recording visitor of
  // "SaveLid" sees the membership.
  lid->Save();
  EXPECT_EQ(notilo->UseCount(), TNotilo::UseCountOf(Now()));
  EXPECT_EQ(RecordedVisits(), (std::vector<std::string>{"TLid"}));
}

TEST_F(ModelTest, AddToGroepMakesOneMembership) {
  TLeerling* leerling = notilo->Leerlingen()->AddLeerling(true);
  TGroep* other = notilo->Groepen()->AddGroep(true);
  // Returns true only when a new membership is made; it starts with no start date (0).
  EXPECT_TRUE(leerling->AddToGroep(other, 0));
  ASSERT_EQ(leerling->Leden()->Count(), 1);
  TLid* lid = leerling->Leden()->GetItems(0);
  EXPECT_EQ(lid->ObjectState(), posCreate);
  EXPECT_FALSE(lid->OID().IsNull());
  EXPECT_EQ(other->Leden()->Count(), 1);
  EXPECT_EQ(lid->Van(), 0);
  // Already a member: false, but the start date is set to the date part only, so the 0.4 day
  // fraction is dropped.
  EXPECT_FALSE(leerling->AddToGroep(other, EncodeDate(2015, 9, 1) + 0.4));
  EXPECT_EQ(lid->Van(), EncodeDate(2015, 9, 1));
  // A zero date does not overwrite the start date already set.
  EXPECT_FALSE(leerling->AddToGroep(other, 0));
  EXPECT_EQ(lid->Van(), EncodeDate(2015, 9, 1));
  EXPECT_EQ(notilo->Leden()->FindByLeerling(leerling), lid);
}

// Membership is judged on the whole day of the test: a start later that day or an end at midnight
// of that day still counts, and 0 means no bound.
TEST(LidTest, APupilBelongsToTheGroupOnTheWholeDayOfTheTest) {
  const TDateTime test = EncodeDateTime(2024, 3, 15, 10, 30, 0);
  struct Case {
    const char* name;
    TDateTime van;
    TDateTime tot;
    bool in;
  };
  const Case cases[] = {
      {"no dates", 0, 0, true},
      {"came that morning", EncodeDate(2024, 3, 15), 0, true},
      {"came later that day", EncodeDateTime(2024, 3, 15, 14, 0, 0), 0, true},
      {"came the next day", EncodeDate(2024, 3, 16), 0, false},
      {"left at midnight of that day", 0, EncodeDate(2024, 3, 15), true},
      {"left late the day before", 0, EncodeDateTime(2024, 3, 14, 23, 59, 0), false},
      {"in the group around it", EncodeDate(2023, 9, 1), EncodeDate(2024, 6, 30), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLid lid;
    lid.SetVan(c.van);
    lid.SetTot(c.tot);
    EXPECT_EQ(lid.InGroepOp(test), c.in);
  }
}

TEST_F(ModelTest, MembershipsKeepTheirBackListsInStep) {
  TLeerling* leerling = AddLeerling("Peeters");
  TLid* lid = leerling->Leden()->GetItems(0);
  TGroep* other = notilo->Groepen()->AddGroep(true);
  // Moving the membership takes it out of the old group's list and into the new one.
  lid->SetGroep(other);
  EXPECT_EQ(groep->Leden()->Count(), 0);
  EXPECT_EQ(other->Leden()->Count(), 1);
  // Setting the same group again adds no second entry.
  lid->SetGroep(other);
  EXPECT_EQ(other->Leden()->Count(), 1);

  // Freeing the membership from the gradebook-wide list also takes it out of the group's and the
  // pupil's lists.
  notilo->Leden()->Remove(lid);
  EXPECT_EQ(other->Leden()->Count(), 0);
  EXPECT_EQ(leerling->Leden()->Count(), 0);

  TLeerling* second = AddLeerling("Jacobs");
  TLid* kept = second->Leden()->GetItems(0);
  // The membership outlives its pupil: it stays in the gradebook list with no pupil.
  notilo->Leerlingen()->Remove(second);
  EXPECT_EQ(kept->Leerling(), nullptr);
  EXPECT_EQ(notilo->Leden()->IndexOf(kept) >= 0, true);

  // The group's membership list is touched before the group is freed; the freed group must still
  // clear `Groep()` on the memberships that referred to it.
  groep->Leden();
  notilo->Groepen()->Remove(groep);
  EXPECT_EQ(kept->Groep(), nullptr);
  // Cleared so the fixture does not use the freed group afterwards.
  groep = nullptr;
}

TEST_F(ModelTest, ListsFindFromTheEndAndFindOrAdd) {
  TLeerling* leerling = AddLeerling("Peeters");
  TLid* first = leerling->Leden()->GetItems(0);
  TLid* second = notilo->Leden()->AddLid(true);
  second->SetGroep(groep);
  leerling->SetLL_ID(77);
  second->SetLeerling(leerling);
  // Both memberships match; lookups search from the end, so the later one is found.
  EXPECT_EQ(notilo->Leden()->FindByGroep(groep), second);
  EXPECT_EQ(notilo->Leden()->FindByLL_ID(77), second);
  EXPECT_NE(first, second);

  // An existing OID returns the pupil itself.
  TLeerling* found = notilo->Leerlingen()->FindOrAdd(leerling->OID().AsInt64());
  EXPECT_EQ(found, leerling);
  // An unknown ID makes a new pupil in `posEmpty` state, owned by the gradebook and carrying the
  // ID.
  TLeerling* added = notilo->Leerlingen()->FindOrAdd(123456);
  EXPECT_EQ(added->ObjectState(), posEmpty);
  EXPECT_EQ(added->GetID(), 123456);
  EXPECT_EQ(added->Owner(), notilo);
  // 99999999999 does not fit in 32 bits, so the ID is read as 64 bits.
  added->OID().SetAsString("99999999999");
  EXPECT_EQ(added->GetID(), 99999999999);
  // A non-numeric OID gives -1 as ID.
  added->OID().SetAsString("9A");
  EXPECT_EQ(added->GetID(), -1);

  TVak* upper = groep->Vakken()->AddVak(true);
  upper->SetCode("WIS");
  // Subject codes are matched regardless of case.
  EXPECT_EQ(groep->Vakken()->FindByCode("wis"), upper);
}

// The gradebook-wide list owns the points, a group's list refers to them; both
// lookups are built once and must follow every later change.
TEST_F(ModelTest, PointLookupsFollowAddsRemovalsAndChangesOfKey) {
  TIngaveToets* a = AddIngave("A", 10);
  TIngaveToets* b = AddIngave("B", 10);
  TLeerling* pupil = AddLeerling("Peeters");
  TLeerling* other = AddLeerling("Jacobs");
  // Each step below is checked against both the gradebook-wide list and the group's list.
  TBasePuntList* lists[] = {notilo->Punten(), groep->Punten()};
  for (TBasePuntList* list : lists) EXPECT_EQ(list->FindPunt(pupil, a), nullptr);

  TBasePunt* punt = nullptr;
  TBasePunt* second = nullptr;
  struct TExpect {
    TLeerling* leerling;
    TBaseToets* toets;
    TBasePunt* inAll;
    TBasePunt* inGroup;
  };
  const struct {
    const char* name;
    std::function<void()> change;
    std::function<std::vector<TExpect>()> expected;
  } steps[] = {
      {"added", [&] { punt = SetPunt(pupil, a, 5); }, [&] { return std::vector<TExpect>{{pupil, a, punt, punt}}; }},
      {"column changed", [&] { punt->SetToets(b); },
       [&] { return std::vector<TExpect>{{pupil, a, nullptr, nullptr}, {pupil, b, punt, punt}}; }},
      {"pupil changed", [&] { punt->SetLeerling(other); },
       [&] { return std::vector<TExpect>{{pupil, b, nullptr, nullptr}, {other, b, punt, punt}}; }},
      {"extracted from the group", [&] { groep->Punten()->Extract(punt); },
       [&] { return std::vector<TExpect>{{other, b, punt, nullptr}}; }},
      {"a second point, then the first freed", [&] {
         groep->Punten()->Add(static_cast<TtiObject*>(punt));
         second = SetPunt(pupil, a, 1);
         notilo->Punten()->Remove(punt);
       },
       [&] { return std::vector<TExpect>{{other, b, nullptr, nullptr}, {pupil, a, second, second}}; }},
      {"group list deleted by index and cleared", [&] {
         groep->Punten()->Delete(0);
         groep->Punten()->Add(static_cast<TtiObject*>(second));
         groep->Punten()->Clear();
         second->SetLeerling(other);
       },
       [&] { return std::vector<TExpect>{{pupil, a, nullptr, nullptr}, {other, a, second, nullptr}}; }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    for (const TExpect& e : step.expected()) {
      EXPECT_EQ(notilo->Punten()->FindPunt(e.leerling, e.toets), e.inAll);
      EXPECT_EQ(groep->Punten()->FindPunt(e.leerling, e.toets), e.inGroup);
    }
  }
}

TEST_F(ModelTest, SourcesAreFoundByTheirAdministrationID) {
  TBronList* bronnen = groep->Bronnen();
  // A group allows class, class group and teaching unit sources, a subject only its set-up subject
  // source.
  EXPECT_TRUE(bronnen->AllowedSubTypes() == (TBronSubTypes{bstKlas, bstKlasgroep, bstLesEenheid}));
  EXPECT_TRUE(vak->Bronnen()->AllowedSubTypes() == (TBronSubTypes{bstIngerichtVak}));
  // An unknown ID makes a source whose BronID and ID are both 500.
  TBron* bron = bronnen->FindOrAdd(500);
  EXPECT_EQ(bron->BronID(), 500);
  EXPECT_EQ(bron->GetID(), 500);
  bron->SetBronID(42);
  // After BronID becomes 42, FindOrAdd(500) still returns the same source, so it does not match on
  // BronID; FindByBronID does.
  EXPECT_EQ(bronnen->FindOrAdd(500), bron);
  EXPECT_EQ(bronnen->FindByBronID(42), bron);
  TBron* fresh = bronnen->AddBron(false);
  // A source made without saving has BronID -1.
  EXPECT_EQ(bronnen->FindByBronID(-1), fresh);
  EXPECT_EQ(bronnen->IndexOfBronID(7), -1);
}

TEST_F(ModelTest, FreedSourcesLeaveTheGradebookList) {
  TBron* klas = groep->Bronnen()->AddBron(true);
  TBron* vakBron = vak->Bronnen()->AddBron(true);
  TBerekenToets* t = AddBereken("T", "");
  TBron* periode = t->PeriodeBronnen()->AddBron(true);
  // The gradebook list refers to three sources owned elsewhere: the group's, the subject's and the
  // column's period source.
  for (TBron* bron : {klas, vakBron, periode}) notilo->Bronnen()->Add(static_cast<TtiObject*>(bron));
  // Freeing the column frees its period source, which leaves the gradebook list: 3 become 2.
  groep->Toetsen()->Remove(t);
  EXPECT_EQ(notilo->Bronnen()->Count(), 2);
  // Freeing the group frees its own and its subject's sources, so none remain.
  notilo->Groepen()->Remove(groep);
  groep = nullptr;
  EXPECT_EQ(notilo->Bronnen()->Count(), 0);
}

// In remote mode visitors run under operation-named groups such as "SavePunt"; the recording
// visitors record the class of each visited object.
TEST_F(ModelTest, RemoteModeRunsTheNamedGroups) {
  RegisterRecordingVisitor("SavePunt");
  RegisterRecordingVisitor("ReadGroepList");
  TIngaveToets* a = AddIngave("A", 10);
  TBasePunt* punt = SetPunt(AddLeerling("Peeters"), a, 5);
  punt->Save("", "");
  notilo->Groepen()->Read();
  EXPECT_EQ(RecordedVisits().front(), "TIngavePunt");
  EXPECT_NE(std::find(RecordedVisits().begin(), RecordedVisits().end(), "TGlobalGroepList"), RecordedVisits().end());

  // Pupils are never written and the gradebook-wide source list is never read.
  TLeerling* leerling = notilo->Leerlingen()->GetItems(0);
  const TPerObjectState before = leerling->ObjectState();
  EXPECT_NO_THROW(leerling->Save());
  EXPECT_EQ(leerling->ObjectState(), before);
  EXPECT_NO_THROW(notilo->Bronnen()->Read());
  // Saving a group in remote mode raises an `Exception`.
  EXPECT_THROW(groep->Save(), Exception);
}

// With remote mode off, visitor groups are named after the class and the operation, such as
// "TGroepSave".
TEST_F(ModelTest, LocalModeRunsTheClassNamedGroups) {
  GRemoteMode = false;
  RegisterRecordingVisitor("TGroepSave");
  RegisterRecordingVisitor("TLeerlingSave");
  groep->Save("", "");
  EXPECT_EQ(RecordedVisits().front(), "TGroep");
  RecordedVisits().clear();
  AddLeerling("Peeters")->Save("", "");
  EXPECT_EQ(RecordedVisits().front(), "TLeerling");
  try {
    // No visitors are registered under the group for reading the gradebook's membership list, and
    // the manager reports that group by name.
    notilo->Leden()->Read();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Attempt to execute visitors for an unknown visitor group \"TGlobalLidListRead\"");
  }
}

TEST_F(ModelTest, ConfigurationColoursLiveInTheColourList) {
  TConfiguratie* config = notilo->Configuratie();
  // The shortfall colour lives as the "TEKO" entry of the colour list, created and unsaved, with
  // -1 as colour.
  EXPECT_EQ(config->KleurTekort(), -1);
  ASSERT_EQ(config->Colors()->Count(), 1);
  TCodeKleur* tekort = config->Colors()->GetItems(0);
  EXPECT_EQ(tekort->Code(), "TEKO");
  EXPECT_EQ(tekort->Omschrijving(), "TEKO");
  EXPECT_EQ(tekort->ObjectState(), posCreate);

  // The calculated colour and the first trimester colour read the same value, as do the forwarded
  // colour and the second trimester colour.
  config->SetKleurBerekend(0x0000FF);
  EXPECT_EQ(config->KleurTrimester1(), 0x0000FF);
  config->SetKleurDoorgestuurd(0x00FF00);
  EXPECT_EQ(config->KleurTrimester2(), 0x00FF00);
  config->SetObjectState(posClean);
  // Unlike a membership, the configuration is marked even when the value is unchanged.
  config->SetKleurTrimester2(0x00FF00);
  EXPECT_EQ(config->ObjectState(), posUpdate);

  // Colour codes are matched regardless of case; evaluation type codes only exactly.
  EXPECT_EQ(config->Colors()->FindByCode("trim1")->Code(), "TRIM1");
  TTypeBeoordeling* exam = config->TypeBeoordelingen()->AddTypeBeoordeling(true);
  exam->SetCode("EXAM");
  EXPECT_EQ(config->TypeBeoordelingen()->FindByCode("exam"), nullptr);
  EXPECT_EQ(config->TypeBeoordelingen()->FindByCode("EXAM"), exam);

  TAfwezigCode* afwezig = config->AfwezigCodes()->AddAfwezigCode(true);
  afwezig->SetCode("A");
  afwezig->SetOmschrijving("Afwezig");
  // The caption joins code and description with " - ".
  EXPECT_EQ(afwezig->Caption(), "A - Afwezig");
  EXPECT_STREQ(afwezig->ParameterType(), "AFWCO");
  EXPECT_STREQ(config->Colors()->ParameterType(), "KLEUR");
  EXPECT_STREQ(config->TypeBeoordelingen()->ItemClass(), "TTypeBeoordeling");
  EXPECT_EQ(afwezig->GetFieldBounds("CODE"), 10);

  auto memento = afwezig->CreateCodeKleurMemento();
  afwezig->SetCode("Z");
  afwezig->RestoreCodeKleurMemento(*memento);
  EXPECT_EQ(afwezig->Code(), "A");
}

// Restoring changes several fields but notifies once and marks the object `posUpdate`; the pupil's
// gender comes back to `man`, its value when the memento was taken.
TEST_F(ModelTest, RestoringAPupilOrACodeIsHeardAsOneChange) {
  TLeerling* leerling = AddLeerling("Peeters");
  leerling->SetLL_ID(12);
  auto pupilMemento = leerling->CreatePupilMemento();
  leerling->SetNaam("Jacobs");
  leerling->SetLL_ID(13);
  leerling->SetGeslacht(vrouw);
  leerling->SetObjectState(posClean);
  CountingObserver pupilObserver;
  leerling->AttachObserver(&pupilObserver);
  leerling->RestorePupilMemento(*pupilMemento);
  EXPECT_EQ(pupilObserver.count, 1);
  EXPECT_EQ(leerling->ObjectState(), posUpdate);
  EXPECT_EQ(leerling->Naam(), "Peeters");
  EXPECT_EQ(leerling->LL_ID(), 12);
  EXPECT_EQ(leerling->Geslacht(), man);
  leerling->DetachObserver(&pupilObserver);

  TKleur* kleur = notilo->Configuratie()->FindKleur("TEKO");
  auto codeMemento = kleur->CreateCodeKleurMemento();
  kleur->SetKleur(0x0000FF);
  kleur->SetObjectState(posClean);
  CountingObserver codeObserver;
  kleur->AttachObserver(&codeObserver);
  kleur->RestoreCodeKleurMemento(*codeMemento);
  EXPECT_EQ(codeObserver.count, 1);
  EXPECT_EQ(kleur->Kleur(), -1);
  EXPECT_EQ(kleur->ObjectState(), posUpdate);
  kleur->DetachObserver(&codeObserver);
}

// An evaluation type used by no column can be deleted; its state really becomes `posDelete`.
TEST_F(ModelTest, UsedEvaluationTypesCannotBeDeleted) {
  TTypeBeoordeling* unused = notilo->Configuratie()->TypeBeoordelingen()->AddTypeBeoordeling(true);
  unused->SetCode("VRIJ");
  unused->SetObjectState(posClean);
  EXPECT_TRUE(unused->CanDelete());
  unused->SetObjectState(posDelete);
  EXPECT_EQ(unused->ObjectState(), posDelete);

  TTypeBeoordeling* calculated = notilo->Configuratie()->TypeBeoordelingen()->AddTypeBeoordeling(true);
  calculated->SetCode("TOT");
  calculated->SetObjectState(posClean);
  AddBereken("T", "")->SetTypeBeoordeling(calculated);
  AddIngave("A", 10);
  // The fixture's type is used by column A and `calculated` by the calculated column; deleting
  // either raises an `ENotilo` with the code in the message and leaves the state `posClean`.
  type->SetObjectState(posClean);
  for (TTypeBeoordeling* used : {type, calculated}) {
    try {
      used->SetObjectState(posDelete);
      FAIL() << "no error";
    } catch (const ENotilo& e) {
      EXPECT_EQ(e.Message(), "Code \"" + used->Code() +
                                 "\" wordt nog gebruikt in beoordelingen en kan niet verwijderd worden.");
    }
    EXPECT_EQ(used->ObjectState(), posClean);
  }
}

// `CanDelete` runs the visitor group "TTypeBeoordelingReferencesReadThis" on a reference count;
// this visitor sets the count to 3, so the type counts as referenced elsewhere.
TEST_F(ModelTest, ReferencesOutsideTheGradebookAlsoBlockDeletion) {
  struct TVisCount : TtiVisitor {
    void Execute(TtiObject* visited) override {
      if (auto* count = dynamic_cast<TReferenceCount*>(visited)) count->SetCount(3);
    }
  };
  GTIOPFManager().VisitorManager().RegisterVisitor<TVisCount>("TTypeBeoordelingReferencesReadThis");
  TTypeBeoordeling* elsewhere = notilo->Configuratie()->TypeBeoordelingen()->AddTypeBeoordeling(true);
  EXPECT_FALSE(elsewhere->CanDelete());
  // Once the visitor is gone the count stays 0 and deleting is allowed.
  GTIOPFManager().VisitorManager().UnRegisterVisitors("TTypeBeoordelingReferencesReadThis");
  EXPECT_TRUE(elsewhere->CanDelete());
}

TEST_F(ModelTest, MaximumKeepsTheDesiredScoreAtHalf) {
  TIngaveToets* toets = AddIngave("A", 10);
  // The desired score tracks half the maximum while it sits at half: 10 gives 5, 20 gives 10, 30
  // gives 15.
  EXPECT_EQ(toets->Maximum(), TFixed::FromInt(10));
  EXPECT_EQ(toets->Gewenst(), TFixed::FromInt(5));
  toets->SetMaximum(TFixed::FromInt(20));
  EXPECT_EQ(toets->Gewenst(), TFixed::FromInt(10));
  toets->SetMaximum(TFixed::FromInt(30));
  EXPECT_EQ(toets->Gewenst(), TFixed::FromInt(15));
  // Once set by hand to 12, it no longer follows the maximum.
  toets->SetGewenst(TFixed::FromInt(12));
  toets->SetMaximum(TFixed::FromInt(40));
  EXPECT_EQ(toets->Gewenst(), TFixed::FromInt(12));
  // A negative maximum is stored as given and leaves the desired score alone.
  toets->SetMaximum(TFixed::FromInt(-5));
  EXPECT_EQ(toets->Maximum(), TFixed::FromInt(-5));
  EXPECT_EQ(toets->Gewenst(), TFixed::FromInt(12));

  // A bare column has an unknown value type and a zero maximum; choosing numerical sets the
  // default 10 with 5 desired.
  TIngaveToets fresh;
  EXPECT_EQ(fresh.GetValueType(), vtUnknown);
  EXPECT_EQ(fresh.Maximum(), TFixed());
  fresh.SetValueType(vtNumerical);
  EXPECT_EQ(fresh.Maximum(), TFixed::FromInt(10));
  EXPECT_EQ(fresh.Gewenst(), TFixed::FromInt(5));

  // A calculated column refuses to have its value type set.
  TBerekenToets bereken;
  try {
    bereken.SetValueType(vtCharacter);
    FAIL();
  } catch (const ENotilo& e) {
    EXPECT_EQ(e.Message(), "Punt type kan niet gezet worden");
  }
}

TEST_F(ModelTest, CodesWithAQuoteAreRefused) {
  TIngaveToets* toets = AddIngave("A", 10);
  try {
    // A quote raises an error and the code stays "A"; a space is accepted, despite what the
    // message says.
    toets->SetCode("A'B");
    FAIL();
  } catch (const ENotilo& e) {
    EXPECT_EQ(e.Message(), "De code bevat ongeldige karakters.\r\nAlleen letters en cijfers zijn toegestaan.");
  }
  EXPECT_EQ(toets->Code(), "A");
  toets->SetCode("A B");
  EXPECT_EQ(toets->Code(), "A B");
}

TEST_F(ModelTest, ColumnMementoRestoresItsOwnFields) {
  TIngaveToets* toets = AddIngave("A", 20);
  toets->SetDatum(EncodeDate(2015, 1, 5));
  toets->SetPublicatieDatum(EncodeDate(2015, 1, 9));
  toets->SetAangemaaktDoor(31);
  toets->SetFlags(4);
  toets->SetSynchronisatieNodig(false);
  // Taken after the date, publication date, author, flags and sync mark are set; everything after
  // it is changed before restoring.
  auto memento = toets->CreateToetsMemento();
  toets->SetPublicatieDatum(0);
  toets->SetAangemaaktDoor(32);
  toets->SetGenormeerd(true);
  toets->SetFlags(0);
  toets->SetCompetenties("lezen");
  toets->SetGewenst(TFixed::FromInt(3));
  toets->SetSynchronisatieOp(EncodeDate(2015, 2, 1));
  toets->SetCode("B");
  toets->SetOmschrijving("Anders");
  toets->SetDatum(0);
  toets->SetMaximum(TFixed::FromInt(50));
  toets->SetValueType(vtCharacter);
  toets->SetTypeBeoordeling(nullptr);
  toets->SetSynchronisatieNodig(true);
  // Restore brings back code, description, date, maximum, value type, evaluation type, publication
  // date, author, norm flag, flags, competences and desired score; the sync date keeps its later
  // value and the sync mark ends true although it was false when the memento was taken.
  toets->RestoreToetsMemento(*memento);
  EXPECT_EQ(toets->Code(), "A");
  EXPECT_EQ(toets->Omschrijving(), "Toets A");
  EXPECT_EQ(toets->Datum(), EncodeDate(2015, 1, 5));
  EXPECT_EQ(toets->Maximum(), TFixed::FromInt(20));
  EXPECT_EQ(toets->GetValueType(), vtNumerical);
  EXPECT_EQ(toets->TypeBeoordeling(), type);
  EXPECT_EQ(toets->Groep(), groep);
  EXPECT_TRUE(toets->SynchronisatieNodig());
  EXPECT_EQ(toets->PublicatieDatum(), EncodeDate(2015, 1, 9));
  EXPECT_EQ(toets->AangemaaktDoor(), 31);
  EXPECT_FALSE(toets->Genormeerd());
  EXPECT_EQ(toets->Flags(), 4u);
  EXPECT_EQ(toets->Competenties(), "");
  EXPECT_EQ(toets->Gewenst(), TFixed::FromInt(10));
  EXPECT_EQ(toets->SynchronisatieOp(), EncodeDate(2015, 2, 1));
  // The column was never saved, and restoring leaves it `posCreate`.
  EXPECT_EQ(toets->ObjectState(), posCreate);

  TBerekenToets* t = AddBereken("T", "A");
  t->SetRapportPeriode(std::make_unique<TRapportPeriode>());
  t->RapportPeriode()->SetCode("P1");
  auto berekenMemento = t->CreateToetsMemento();
  t->SetFormule("A*2");
  t->SetRapportPeriode(nullptr);
  // The formula comes back, and so does the report period with its code, although the column's
  // period was set to null in between.
  t->RestoreToetsMemento(*berekenMemento);
  EXPECT_EQ(t->Formule(), "A");
  ASSERT_TRUE(t->HasRapportPeriode());
  EXPECT_EQ(t->RapportPeriode()->Code(), "P1");
}

TEST_F(ModelTest, DeletingAColumnDeletesItsPoints) {
  TIngaveToets* a = AddIngave("A", 10);
  TIngaveToets* b = AddIngave("B", 10);
  TLeerling* leerling = AddLeerling("Peeters");
  TBasePunt* pa = SetPunt(leerling, a, 5);
  TBasePunt* pb = SetPunt(leerling, b, 5);
  pa->SetObjectState(posClean);
  a->SetObjectState(posClean);
  // Deleting a column marks it and its points `posDelete`; the point of the other column stays
  // `posCreate`.
  a->SetDeleted(true);
  EXPECT_EQ(a->ObjectState(), posDelete);
  EXPECT_EQ(pa->ObjectState(), posDelete);
  EXPECT_EQ(pb->ObjectState(), posCreate);
  EXPECT_FALSE(b->HasNoPunten());
  EXPECT_TRUE(AddIngave("C", 10)->HasNoPunten());
  b->OID().SetAsInt64(4711);
  // Columns are found by OID across the groups; a negative OID finds none.
  EXPECT_EQ(notilo->Groepen()->FindToets(4711), b);
  EXPECT_EQ(notilo->Groepen()->FindToets(-5), nullptr);
  b->SetObjectState(posClean);
  // Marking a clean column dirty also sets its sync mark.
  b->SetDirty(true);
  EXPECT_TRUE(b->SynchronisatieNodig());
}

TEST_F(ModelTest, ANewColumnOrPointWhoseCreateWentUnansweredAwaitsADeleteRequest) {
  // Without the mark the service never got the create: nothing to delete there.
  for (const bool unanswered : {false, true}) {
    SCOPED_TRACE(unanswered);
    TIngaveToets* toets = AddIngave(unanswered ? "U" : "N", 10);
    TBasePunt* punt = SetPunt(AddLeerling("Peeters"), toets, 5);
    ASSERT_EQ(toets->ObjectState(), posCreate);
    ASSERT_EQ(punt->ObjectState(), posCreate);
    toets->SetCreateOutcomeUnknown(unanswered);
    punt->SetCreateOutcomeUnknown(unanswered);
    toets->SetDeleted(true);
    // A create that got an answer leaves nothing to delete on the service, so column and point go
    // straight to `posDeleted`; otherwise both wait as `posDelete` and keep their mark.
    const TPerObjectState expected = unanswered ? posDelete : posDeleted;
    EXPECT_EQ(toets->ObjectState(), expected);
    EXPECT_EQ(punt->ObjectState(), expected);
    EXPECT_EQ(toets->CreateOutcomeUnknown(), unanswered);
    EXPECT_EQ(punt->CreateOutcomeUnknown(), unanswered);
  }
}

TEST_F(ModelTest, PointValuesConvertByTheirKind) {
  TIngaveToets* tekst = AddIngave("TXT", 10);
  tekst->SetValueType(vtCharacter);
  TLeerling* leerling = AddLeerling("Peeters");
  // Point of a text column, with its pupil set afterwards.
  TBasePunt* punt = notilo->Punten()->AddPunt(tekst, false);
  punt->SetLeerling(leerling);
  punt->SetObjectState(posClean);
  // Getting the value of a fresh point gives an empty text and does not mark the point; the point
  // still does not count as empty.
  TPuntValue* value = punt->GetValue();
  EXPECT_EQ(value->GetAsString(), "");
  EXPECT_EQ(punt->ObjectState(), posClean);
  EXPECT_FALSE(punt->IsEmpty());
  // A number stored in a text value is written with the comma separator: 7.25 becomes "7,25" and
  // reads back as 7.25.
  value->SetAsFloat(TFixed::FromDouble(7.25));
  EXPECT_EQ(value->GetAsString(), "7,25");
  EXPECT_EQ(value->GetAsFloat(), TFixed::FromDouble(7.25));
  value->SetAsString("AB");
  // Text that is no number raises `EConvertError` when read as a number.
  EXPECT_THROW(value->GetAsFloat(), EConvertError);
  try {
    value->GetAsSymbol();
    FAIL();
  } catch (const ENotilo& e) {
    EXPECT_EQ(e.Message(), "Kan tekst waarde niet als symbool weergeven");
  }

  TFloatPuntValue number;
  // A standalone numeric value parses the comma separator and writes it back the same way.
  number.SetAsString("3,5");
  EXPECT_EQ(number.GetAsFloat(), TFixed::FromDouble(3.5));
  EXPECT_EQ(number.GetAsString(), "3,5");
  TSymbolPuntValue symbol;
  EXPECT_EQ(symbol.GetAsString(), "(symbool)");
  try {
    symbol.SetAsFloat(TFixed());
    FAIL();
  } catch (const ENotilo& e) {
    EXPECT_EQ(e.Message(), "Kan numerische waarde niet als symbool opslaan");
  }

  // A point without a column cannot give its value, nor one whose column has an unknown value
  // type; adding a point without a column raises as well.
  TIngavePunt orphan;
  try {
    orphan.GetValue();
    FAIL();
  } catch (const ENotilo& e) {
    EXPECT_EQ(e.Message(), "Kan de waarde van het punt niet bepalen zonder toets");
  }
  TIngaveToets unknown;
  orphan.SetToets(&unknown);
  try {
    orphan.GetValue();
    FAIL();
  } catch (const ENotilo& e) {
    EXPECT_EQ(e.Message(), "Kan geen punt maken voor een onbekende puntsoort");
  }
  try {
    notilo->Punten()->AddPunt(nullptr, true);
    FAIL();
  } catch (const ENotilo& e) {
    EXPECT_EQ(e.Message(), "Kan geen punt aanmaken zonder toets");
  }
}

TEST_F(ModelTest, PointMementoRestoresValueAndTexts) {
  TIngaveToets* a = AddIngave("A", 10);
  TBasePunt* punt = SetPunt(AddLeerling("Peeters"), a, 6);
  punt->SetCommentaar("goed");
  // Taken with value 6 and the comment "goed".
  auto memento = punt->CreatePuntMemento();
  punt->GetValue()->SetAsFloat(TFixed::FromInt(2));
  punt->SetCommentaar("");
  punt->RestorePuntMemento(*memento);
  EXPECT_EQ(punt->GetValue()->GetAsFloat(), TFixed::FromInt(6));
  EXPECT_EQ(punt->Commentaar(), "goed");
  // Even after the value is cleared, restoring makes a value again, linked back to its point.
  punt->ClearValue();
  punt->RestorePuntMemento(*memento);
  EXPECT_EQ(punt->GetValue()->GetAsFloat(), TFixed::FromInt(6));
  EXPECT_EQ(punt->GetValue()->GetPunt(), punt);
}

TEST(FormatPuntTest, TwoDecimalsInTheUsersSeparator) {
  // Sets the global separator to a comma before formatting.
  RegionalSettings().DecimalSeparator = ',';
  // Rounded to two decimals with trailing zeros dropped: 0.126 gives "0,13", 0.0049 gives "0", 7.5
  // gives "7,5", and whole numbers show no decimals.
  const std::pair<double, const char*> cases[] = {{7.5, "7,5"},     {10, "10"},      {0.0049, "0"},  {-2.25, "-2,25"},
                                                  {1234.5, "1234,5"}, {0.126, "0,13"}, {0, "0"},      {8, "8"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatPunt(TFixed::FromDouble(value)), text) << value;
}

}  // namespace
}  // namespace notilo

namespace notilo {
namespace {

using Names = std::vector<std::string>;

// Each class lists its published properties in the order they are declared; a column lists its own
// first two before the ones it shares with other columns.
TEST_F(ModelTest, PublishedPropertiesInDeclarationOrder) {
  EXPECT_EQ(TLeerling::ClassProperties().Names(),
            (Names{"Naam", "Voornaam", "Geboortedatum", "Geslacht", "StamboekNummer", "LL_ID"}));
  EXPECT_EQ(TLid::ClassProperties().Names(), (Names{"LB_ID", "KL_ID", "Klas", "KlasNummer", "InstellingID", "Van",
                                                    "Tot", "Verbergen", "Tonen"}));
  EXPECT_EQ(TGroep::ClassProperties().Names(), (Names{"Omschrijving", "Bronnen", "Vakken", "Toetsen"}));
  EXPECT_EQ(TVak::ClassProperties().Names(), (Names{"IV_ID", "Naam", "Code", "PubliekeOmschrijving", "Bronnen"}));
  EXPECT_EQ(TBron::ClassProperties().Names(),
            (Names{"BronID", "BronType", "BronSubType", "Code", "Omschrijving", "InstellingID"}));
  EXPECT_EQ(TAfwezigCode::ClassProperties().Names(), (Names{"Code", "Omschrijving", "Kleur", "Caption"}));
  EXPECT_EQ(TIngaveToets::ClassProperties().Names(),
            (Names{"PuntBron", "Genormeerd", "Code", "Omschrijving", "AangemaaktDoor", "PublicatieDatum", "Datum",
                   "Maximum", "TypeBeoordeling", "SynchronisatieOp", "SynchronisatieNodig", "ValueType", "Gewenst",
                   "Competenties"}));
  EXPECT_EQ(TBerekenToets::ClassProperties().Names().back(), "VakOnderdeelBronnen");
  EXPECT_EQ(TBerekenPunt::ClassProperties().Names(),
            (Names{"AfwezigheidsCode", "Commentaar", "ValueType", "PuntBron", "TochIngegeven"}));
  EXPECT_EQ(TConfiguratie::ClassProperties().Names().size(), 15u);
  EXPECT_EQ(TNotilo::ClassProperties().Names().front(), "Schooljaar");

  TIngaveToets* toets = AddIngave("A", 20);
  // Property names are matched regardless of case, and an enum reads as the name of its value.
  EXPECT_EQ(toets->Properties().Get("valuetype").GetAsText(*toets), "vtNumerical");
  EXPECT_EQ(toets->Properties().Get("Code").GetAsText(*toets), "A");
  // Setting through the property list changes the field itself.
  toets->Properties().Get("Omschrijving").Set(*toets, std::string("Herhaling"));
  EXPECT_EQ(toets->Omschrijving(), "Herhaling");
  EXPECT_EQ(notilo->Configuratie()->Properties().Get("KleurTekort").GetInt(*notilo->Configuratie()), -1);
}

}  // namespace
}  // namespace notilo

namespace {

// The key lowercases letters, folds accented UTF-8 letters to plain ones and drops commas, spaces
// and hyphens: "Dubois, Élodie" gives "duboiselodie".
TEST(SearchKeyTest, AccentedUtf8NamesFoldToTheirLetters) {
  struct Case { const char* name; const char* key; };
  const Case cases[] = {
      {"Dubois, Élodie", "duboiselodie"},
      {"Van den Broeck-Müller", "vandenbroeckmuller"},
      {"Peña", "pena"},
  };
  for (const Case& c : cases) EXPECT_EQ(notilo::SearchKey(c.name), c.key) << c.name;
}

}  // namespace
