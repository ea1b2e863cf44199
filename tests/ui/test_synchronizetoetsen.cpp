// The report-period columns dialog against a stand-in with the sample school:
// the columns of a group and subject are proposed and created once, and the
// dialog refuses with its messages when there are no classes, when a column
// code is taken, or when nothing is missing, and closes without acting when the
// logon or a read fails while it prepares, telling the failure as a failed save.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <set>

#include "core/config.h"
#include "core/mdlnotilo.h"
#include "server/mdlsynchro.h"
#include "server/notiloload.h"
#include "tests/ui/synchro_fixture.h"
#include "ui/common/guard.h"
#include "ui/synchro/frmsynchronizetoetsen.h"
#include "ui/synchro/synchromediators.h"

namespace notilo {
namespace {

using testing::SynchroUiTest;
constexpr auto Fatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

std::string Text(const QModelIndex& index) { return index.data().toString().toStdString(); }

// Runs `step` on the dialog once it has done what it does on showing; a
// dialog that is still open after 20 s is closed so no test can hang.
class TDialogScript {
public:
  explicit TDialogScript(std::function<void(TSynchronizeToetsenForm&)> step) : step_(std::move(step)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
    QTimer::singleShot(20000, &timer_, [] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TSynchronizeToetsenForm*>(widget)) form->reject();
    });
  }
  bool Ran = false;

private:
  void Poll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* form = qobject_cast<TSynchronizeToetsenForm*>(widget);
      if (form == nullptr || !form->isVisible() || form->Mediator() == nullptr || Ran) continue;
      Ran = true;
      step_(*form);
    }
  }
  std::function<void(TSynchronizeToetsenForm&)> step_;
  QTimer timer_;
};

class SynchronizeToetsenTest : public SynchroUiTest {
protected:
  void SetUp() override {
    SynchroUiTest::SetUp();
    SynchroniseWithoutDialog();
    groep = GroepNamed("3 Moderne A");
    ASSERT_NE(groep, nullptr);
    AddVakken(groep);
    wis = groep->Vakken()->FindByCode("WIS");
    ASSERT_NE(wis, nullptr);
    standIn->ClearRequests();
  }
  std::set<std::string> Codes() const {
    std::set<std::string> codes;
    for (int i = 0; i < groep->Toetsen()->Count(); ++i)
      if (groep->Toetsen()->GetItems(i)->Vak() == wis) codes.insert(groep->Toetsen()->GetItems(i)->Code());
    return codes;
  }
  TGroep* groep = nullptr;
  TVak* wis = nullptr;
};

TEST_F(SynchronizeToetsenTest, TheReportColumnsOfAGroupAndSubjectAreCreatedOnce) {
  TSynchronizeToetsenForm form;
  form.SetGroep(groep);
  form.SetVak(wis);
  form.FormShow();
  ASSERT_NE(form.Mediator(), nullptr);
  EXPECT_EQ(form.Panel1()->text().toStdString(), "Volgende kolommen voor rapport punten worden aangemaakt:");
  QAbstractItemModel* model = form.TVToetsen()->model();
  QAbstractItemModelTester tester(model, Fatal);
  ASSERT_EQ(model->rowCount(), 1);
  const QModelIndex groepNode = model->index(0, 0);
  EXPECT_EQ(Text(groepNode), "Groep 3 Moderne A aanpassen");
  ASSERT_EQ(model->rowCount(groepNode), 3);
  EXPECT_EQ(Text(model->index(0, 0, groepNode)), "Rapport punt toevoegen voor periode P1: Periode 1");
  EXPECT_EQ(Text(model->index(2, 0, groepNode)), "Rapport punt toevoegen voor periode P3: Periode 3");
  EXPECT_TRUE(form.BSynchro()->isDefault());

  Answer(mrOK);
  form.BSynchro()->click();
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"De kolommen werden met succes toegevoegd."});
  EXPECT_FALSE(form.BSynchro()->isEnabled());
  EXPECT_EQ(model->index(0, 0).data(StateIndexRole).toInt(), siExecuted);
  EXPECT_EQ(Codes(), (std::set<std::string>{"P1", "P2", "P3"}));

  // A second press does nothing: the button is off and the columns exist once.
  form.BSynchroClick();
  EXPECT_EQ(Codes().size(), 3u);
  EXPECT_EQ(groep->Toetsen()->Count(), 3);
  EXPECT_EQ(Records("notilotoets", "NotiloID", notiloID).size(), 3u);
  form.BClose()->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.BClose()->text().toStdString(), "&Sluiten");
}

TEST_F(SynchronizeToetsenTest, NothingToDoIsRefusedWithItsMessage) {
  struct Case {
    const char* name;
    // Makes the situation; the group to show.
    std::function<TGroep*()> prepare;
    std::string message;
  };
  const Case cases[] = {
      {"a group without sources",
       [&] {
         TGroep* leeg = GNotilo()->Groepen()->AddGroep(true);
         leeg->SetOmschrijving("Zonder klassen");
         SaveNotiloData();
         return leeg;
       },
       "Kan geen kolommen ophalen voor rapportpunten:\nEr zijn geen klasgegevens beschikbaar voor deze groep."},
      {"an entered column coded like a period",
       [&] {
         auto toets = std::make_unique<TIngaveToets>();
         toets->InitNew();
         TIngaveToets* raw = toets.get();
         groep->Toetsen()->Add(std::move(toets));
         raw->SetGroep(groep);
         raw->SetVak(wis);
         raw->SetCode("p2");
         raw->SetValueType(vtNumerical);
         return groep;
       },
       "De volgende kolom(men) bestaan reeds, en kunnen niet aangemaakt worden:\nP2\n"},
      {"every period covered",
       [&] {
         groep->Toetsen()->Delete(groep->Toetsen()->Count() - 1);
         AddRapportKolommen(groep, wis);
         return groep;
       },
       "Er moeten geen kolommen voor rapportpunten worden toegevoegd."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGroep* shown = c.prepare();
    prompts_->Asked.clear();
    Answer(mrOK);
    TSynchronizeToetsenForm form;
    form.SetGroep(shown);
    form.SetVak(wis);
    form.FormShow();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(form.Mediator(), nullptr);
  }
}

// A failed logon or read while the dialog prepares is told as a failed save
// is, the dialog closes, and nothing is read without a logon or made after.
TEST_F(SynchronizeToetsenTest, APreparationThatFailsIsToldClosesTheDialogAndCreatesNothing) {
  // A second class, so that a failure can come after one class's periods were read.
  AddKlas(groep, 302, "3B", "3 Moderne B");
  const std::string logonFailed = "Kan niet aanmelden op de website:";
  const std::string notFetched = "De kolommen voor rapportpunten kunnen niet voorbereid worden.";
  // The showing asks, in order: the API, the logon, the group's sources, then
  // the periods of 3A and of 3B.
  const struct {
    const char* name;
    const char* faults;
    const char* password;
    std::string firstLine;
  } cases[] = {
      {"the website cannot be reached", "500@1", nullptr, logonFailed + "\nKan de website niet contacteren."},
      {"the logon fails", "500@2", nullptr, logonFailed + "\nDe website antwoordde met de fout 500."},
      {"the password is refused", "", "fout", logonFailed + "\nAanmeldgegevens zijn niet correct."},
      {"the sources cannot be read", "500@3", nullptr, notFetched},
      {"the first class's periods cannot be read", "500@4", nullptr, notFetched},
      {"the second class's periods cannot be read", "500@5", nullptr, notFetched},
  };
  const std::string password = GEnvironment()->SyncPassword();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    groep->Bronnen()->Clear();
    groep->Bronnen()->SetObjectState(posEmpty);
    GEnvironment()->SetSyncPassword(c.password != nullptr ? c.password : password);
    TSynchronizeToetsenForm form;
    form.SetGroep(groep);
    form.SetVak(wis);
    form.show();
    standIn->ClearRequests();
    SetStandInFaults(*standIn, c.faults);
    prompts_->Asked.clear();
    Answer(mrOK);
    EXPECT_TRUE(Guard([&] { form.FormShow(); })) << "the dialog tells the failure itself";
    SetStandInFaults(*standIn, "");
    GEnvironment()->SetSyncPassword(password);
    ASSERT_EQ(Asked().size(), 1u);
    testing::ExpectFailureBox(Asked()[0], c.firstLine, "Kolommen voor rapportpunten van Wiskunde");
    if (c.firstLine.rfind(logonFailed, 0) == 0) {
      for (const auto& request : standIn->Requests())
        EXPECT_EQ(request["path"].get<std::string>().find("/REST/"), std::string::npos)
            << "nothing is read without a logon: " << request["path"];
    }
    EXPECT_FALSE(form.isVisible()) << "the dialog closes";
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.BSynchro()->isEnabled());
    // Even a press that reaches the button creates nothing.
    standIn->ClearRequests();
    form.BSynchroClick();
    EXPECT_TRUE(Codes().empty());
    EXPECT_TRUE(Creations().empty());
    EXPECT_TRUE(Records("notilotoets", "NotiloID", notiloID).empty());
  }
}

TEST_F(SynchronizeToetsenTest, AGroupAndASubjectAreNeeded) {
  TSynchronizeToetsenForm form;
  form.SetVak(wis);
  try {
    form.FormShow();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Moet een vak en notilo hebben om te synchroniseren");
  }
}

TEST_F(SynchronizeToetsenTest, TheShowRoutineIsTrueOnlyAfterTheColumnsWereMade) {
  {
    TDialogScript script([](TSynchronizeToetsenForm& form) { form.BClose()->click(); });
    EXPECT_FALSE(SynchronizeToetsen(groep, wis));
    EXPECT_TRUE(script.Ran);
    EXPECT_TRUE(Codes().empty());
  }
  {
    TDialogScript script([this](TSynchronizeToetsenForm& form) {
      Answer(mrOK);
      form.BSynchro()->click();
      form.BClose()->click();
    });
    EXPECT_TRUE(SynchronizeToetsen(groep, wis));
    EXPECT_TRUE(script.Ran);
    EXPECT_EQ(Codes().size(), 3u);
  }
  // Shown once more, the dialog has nothing to propose and closes by itself.
  Answer(mrOK);
  EXPECT_FALSE(SynchronizeToetsen(groep, wis));
  EXPECT_EQ(MessageTexts().back(), "Er moeten geen kolommen voor rapportpunten worden toegevoegd.");
}

}  // namespace
}  // namespace notilo
