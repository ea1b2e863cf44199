// The synchronisation dialog against a stand-in with the sample school: a new
// gradebook gets its groups and then its pupils, a second run proposes
// nothing, nothing is created twice however often the command is pressed,
// the dragging of sources onto proposed groups, and the trees' texts and images.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <map>
#include <set>

#include "base/format.h"
#include "core/config.h"
#include "core/mdldisplay_admin.h"
#include "core/mdlnotilo.h"
#include "core/status.h"
#include "server/mdlsynchro.h"
#include "tests/ui/synchro_fixture.h"
#include "tests/ui/layout_fixture.h"
#include "ui/common/actions.h"
#include "ui/common/guard.h"
#include "ui/synchro/frmsynchronize.h"
#include "ui/synchro/synchromediators.h"

namespace notilo {
namespace {

using testing::SynchroUiTest;
// Fatal mode makes each model tester stop the run at the first breach of the item-model contract
// it sees while a model changes, rather than only warning about it.
constexpr auto Fatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

// Reads the display role of the given index as a std::string, so results can be compared with
// string literals.
std::string Text(const QModelIndex& index) { return index.data().toString().toStdString(); }

// Gives the display texts of the direct children of parent in row order. With the default invalid
// parent these are the top-level rows. Deeper levels are not visited.
std::vector<std::string> Texts(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex()) {
  std::vector<std::string> texts;
  for (int i = 0; i < model->rowCount(parent); ++i) texts.push_back(Text(model->index(i, 0, parent)));
  return texts;
}

// The first node, depth first, whose text is `text`.
QModelIndex Find(const QAbstractItemModel* model, const std::string& text, const QModelIndex& parent = QModelIndex()) {
  // The search is pre-order: a node's children are searched before its next sibling. With
  // duplicate texts, the earliest node in that order is returned. When nothing matches, the result
  // is an invalid index.
  for (int i = 0; i < model->rowCount(parent); ++i) {
    const QModelIndex index = model->index(i, 0, parent);
    if (Text(index) == text) return index;
    const QModelIndex found = Find(model, text, index);
    if (found.isValid()) return found;
  }
  return {};
}

// Counts every descendant of parent, but not parent itself. For example, four top-level actions
// whose children total eighteen give 4 + 18 = 22, as the first test expects.
int CountNodes(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex()) {
  int count = 0;
  for (int i = 0; i < model->rowCount(parent); ++i) count += 1 + CountNodes(model, model->index(i, 0, parent));
  return count;
}

// A drag entering the tree and moved to the point; whether the tree would take it.
bool DragOverAt(QTreeView* tree, QMimeData* data, const QPoint& point) {
  // The events go to the viewport because the tree handles drag events there. Both the enter and
  // the move must be accepted, so a tree that takes the drag but refuses it at this point gives
  // false.
  QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &enter);
  QDragMoveEvent move(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &move);
  // The leave event ends the simulated drag, so the next simulated drag starts from a fresh enter.
  // Its own acceptance is not checked.
  QDragLeaveEvent leave;
  QApplication::sendEvent(tree->viewport(), &leave);
  return enter.isAccepted() && move.isAccepted();
}

// The whole drag: entering, moving to the point and dropping there; whether it was taken.
bool DropAt(QTreeView* tree, QMimeData* data, const QPoint& point) {
  // No leave event is sent, since the drop ends the drag. Only the enter and the drop decide the
  // result; the move is sent so the tree knows the position before the drop.
  QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &enter);
  QDragMoveEvent move(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &move);
  QDropEvent drop(QPointF(point), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &drop);
  return enter.isAccepted() && drop.isAccepted();
}

// The centre of the row's visual rectangle, in viewport coordinates, which is what the drag events
// above take.
QPoint CenterOf(QTreeView* tree, const QModelIndex& index) { return tree->visualRect(index).center(); }

// The four proposals expected at the top of the groups tree for the sample school. They are
// compared as a set, so their order is not checked.
const std::set<std::string> kGroepen{"Groep toevoegen: 3 Moderne A", "Groep toevoegen: 3 Moderne B",
                                     "Groep toevoegen: 3A/LAT/Latijn", "Groep toevoegen: 3B/INF/Informatica"};

class SynchronizeTest : public SynchroUiTest {
protected:
  // The creations of the request log per resource.
  std::map<std::string, int> CreationCounts() {
    // Each path is cut after "/REST/" (six characters) and again at the next slash. For example, a
    // path containing "/REST/NotiloLid/…" is counted under "NotiloLid".
    std::map<std::string, int> counts;
    for (const std::string& path : Creations()) {
      const size_t rest = path.find("/REST/");
      std::string resource = path.substr(rest + 6);
      resource = resource.substr(0, resource.find('/'));
      ++counts[resource];
    }
    return counts;
  }
  // Every membership posted, by career and group: none may come twice.
  void ExpectNoMembershipTwice() {
    // The key pairs the career id with the GroepID serialised by dump(), so group ids compare by
    // their JSON text. A failed insert means the same pair was already posted.
    std::set<std::pair<int, std::string>> seen;
    for (const auto& request : standIn->Requests()) {
      if (request["method"] != "POST" ||
          request["path"].get<std::string>().find("/REST/NotiloLid") == std::string::npos)
        continue;
      const auto body = nlohmann::json::parse(request["body"].get<std::string>());
      const auto key = std::make_pair(body["LoopbaanID"].get<int>(), body["GroepID"].dump());
      EXPECT_TRUE(seen.insert(key).second) << "membership posted twice: " << request["body"];
    }
  }
  // Counts requests of any method whose path contains "/REST/<resource>/". The trailing slash
  // keeps "LesGroepKandidaat" from also counting "LesGroepKandidaatDeel" requests.
  int Requests(const std::string& resource) {
    int count = 0;
    for (const auto& request : standIn->Requests())
      if (request["path"].get<std::string>().find("/REST/" + resource + "/") != std::string::npos) ++count;
    return count;
  }
};

TEST_F(SynchronizeTest, ANewGradebookGetsItsGroupsThenItsPupilsAndASecondRunProposesNothing) {
  {
    // The form lives in an inner scope, so it is destroyed before the request log and records are
    // checked and before the second run opens a new dialog.
    TSynchronizeForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "[Synchronisatie] : Synchronisatie met administratie");
    form.FormShow();
    ASSERT_TRUE(form.GroepenLoaded());
    // The testers are attached after loading, so they check every later change: execution states
    // and the switch to the pupils page.
    QAbstractItemModelTester bronnenTester(form.LVBronnen()->model(), Fatal);
    QAbstractItemModelTester groepenTester(form.TVGroepen()->model(), Fatal);

    const QAbstractItemModel* bronnen = form.LVBronnen()->model();
    ASSERT_EQ(bronnen->columnCount(), 3);
    EXPECT_EQ(bronnen->headerData(0, Qt::Horizontal).toString(), "Soort");
    EXPECT_EQ(bronnen->headerData(1, Qt::Horizontal).toString(), "Code");
    EXPECT_EQ(bronnen->headerData(2, Qt::Horizontal).toString(), "Omschrijving");
    ASSERT_EQ(bronnen->rowCount(), 4);
    std::vector<std::string> rows;
    for (int i = 0; i < 4; ++i)
      rows.push_back(Text(bronnen->index(i, 0)) + "|" + Text(bronnen->index(i, 1)) + "|" + Text(bronnen->index(i, 2)));
    // The source rows, as kind, code and description, in the order the list shows them.
    EXPECT_EQ(rows, (std::vector<std::string>{"Klas|3A|3 Moderne A", "Klasgroep|3A/LAT|3A/LAT/Latijn",
                                              "Klas|3B|3 Moderne B", "Leseenheid|3B/INF|3B/INF/Informatica"}));

    const QAbstractItemModel* groepen = form.TVGroepen()->model();
    const std::vector<std::string> top = Texts(groepen);
    EXPECT_EQ(std::set<std::string>(top.begin(), top.end()), kGroepen);
    const QModelIndex latijn = Find(groepen, "Groep toevoegen: 3A/LAT/Latijn");
    EXPECT_EQ(Texts(groepen, latijn), std::vector<std::string>{"Klasgroep \"3A/LAT/Latijn\" toevoegen"});
    // A fresh proposal is ticked and shows the selected image, and it has no state image (-1)
    // until it has run.
    EXPECT_EQ(latijn.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(latijn.data(ImageIndexRole).toInt(), siSelected);
    EXPECT_EQ(latijn.data(StateIndexRole).toInt(), -1);

    // Pending action updates are flushed before the command's caption and enabled state are read.
    FlushActionUpdates();
    EXPECT_EQ(form.BSynchronize()->text().toStdString(), "Synchroniseren");
    ASSERT_TRUE(form.BSynchronize()->isEnabled());
    // Queues the reply to the next prompt. Yes here means going on to the pupils after the groups
    // are created.
    Answer(mrYes);
    form.BSynchronize()->click();
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0], "De groepen werden met succes aangemaakt.\nWenst u de leerlingen te synchroniseren ?");
    EXPECT_EQ(GNotilo()->Groepen()->Count(), 4);
    // After execution, the first group shows the executed state image and no " Fout : " error
    // text.
    EXPECT_EQ(groepen->index(0, 0).data(StateIndexRole).toInt(), siExecuted);
    EXPECT_EQ(Text(groepen->index(0, 0)).find(" Fout : "), std::string::npos);

    // The pupils page came with Yes.
    ASSERT_TRUE(form.LeerlingenLoaded());
    EXPECT_EQ(form.PCsynchronize()->currentWidget(), form.TSleerlingen());
    QAbstractItemModelTester bronLeerlingenTester(form.TVBronLeerlingen()->model(), Fatal);
    QAbstractItemModelTester actiesTester(form.TVLeerlingActies()->model(), Fatal);
    const QAbstractItemModel* bronLeerlingen = form.TVBronLeerlingen()->model();
    ASSERT_EQ(bronLeerlingen->rowCount(), 4);
    const QModelIndex moderneA = Find(bronLeerlingen, "Klas 3 Moderne A");
    ASSERT_TRUE(moderneA.isValid());
    EXPECT_EQ(moderneA.data(ImageIndexRole).toInt(), siBron);
    // The class 3 Moderne A holds six pupils, each shown with the pupil image under a source node.
    ASSERT_EQ(bronLeerlingen->rowCount(moderneA), 6);
    EXPECT_EQ(Text(bronLeerlingen->index(0, 0, moderneA)), "Aerts Lotte");
    EXPECT_EQ(bronLeerlingen->index(0, 0, moderneA).data(ImageIndexRole).toInt(), siLeerling);
    const QAbstractItemModel* acties = form.TVLeerlingActies()->model();
    EXPECT_EQ(acties->rowCount(), 4);
    // Four top-level actions with eighteen pupil actions under them, matching the eighteen
    // NotiloLid creations checked after the dialog closes.
    EXPECT_EQ(CountNodes(acties), 4 + 18);
    EXPECT_TRUE(Find(acties, "Leerling Lotte Aerts in groep opnemen.").isValid());

    FlushActionUpdates();
    EXPECT_EQ(form.BSynchronize()->text().toStdString(), "Synchroniseren");
    Answer(mrOK);
    form.BSynchronize()->click();
    EXPECT_EQ(MessageTexts().back(), "De leerlingen werden met succes in de groepen geplaatst.");
    // Running the synchronisation does not accept the dialog; its result stays Rejected.
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(form.LeerlingenExecuted());
    // The first pupil action under the first group action is marked executed.
    EXPECT_EQ(acties->index(0, 0, acties->index(0, 0)).data(StateIndexRole).toInt(), siExecuted);
  }

  // The gradebook's settings are stored with its first save.
  std::map<std::string, int> expected{{"notilogroep", 4}, {"notilobron", 4}, {"NotiloLid", 18}, {"NotiloParameter", 1}};
  // Besides the four groups, four sources and eighteen memberships, exactly one NotiloParameter is
  // created.
  EXPECT_EQ(CreationCounts(), expected);
  ExpectNoMembershipTwice();
  EXPECT_EQ(Records("notilogroep", "NotiloID", notiloID).size(), 4u);
  EXPECT_EQ(Records("notilobron", "NotiloID", notiloID).size(), 4u);
  EXPECT_EQ(Records("NotiloLid", "NotiloID", notiloID).size(), 18u);

  // A second run finds every group and membership in place.
  standIn->ClearRequests();
  prompts_->Asked.clear();
  {
    TSynchronizeForm form;
    form.FormShow();
    // Every group already exists, so no group action is proposed and the tree stays empty.
    EXPECT_EQ(form.TVGroepen()->model()->rowCount(), 0);
    FlushActionUpdates();
    // With nothing to do on the groups page, the command's caption turns to moving on to the
    // pupils.
    EXPECT_EQ(form.BSynchronize()->text().toStdString(), "Naar leerlingen");
    Answer(mrOK);
    form.BSynchronize()->click();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"De leerlinggegevens in het notiloje zijn correct,\n"
                                                       "er is geen bijkomende synchronizatie nodig."});
    // The pupil analysis finds nothing to do, so no model is ever set on the pupils' action tree.
    EXPECT_EQ(form.TVLeerlingActies()->model(), nullptr) << "no tree is filled";
    FlushActionUpdates();
    EXPECT_FALSE(form.BSynchronize()->isEnabled());
  }
  EXPECT_TRUE(Creations().empty());
  EXPECT_EQ(Records("NotiloLid", "NotiloID", notiloID).size(), 18u);
}

TEST_F(SynchronizeTest, PressingTheCommandAgainCreatesNothingTwice) {
  TSynchronizeForm form;
  form.FormShow();
  FlushActionUpdates();
  // No declines the pupils step, so only the group actions run here.
  Answer(mrNo);
  form.BSynchronize()->click();
  ASSERT_TRUE(form.GroepenExecuted());
  EXPECT_FALSE(form.LeerlingenLoaded());
  EXPECT_EQ(GNotilo()->Groepen()->Count(), 4);

  // The groups page now only leads on to the pupils; adding and renaming are over.
  FlushActionUpdates();
  EXPECT_EQ(form.BSynchronize()->text().toStdString(), "Naar leerlingen");
  // After execution, the add-group button is disabled.
  EXPECT_FALSE(form.SBAddGroep()->isEnabled());
  // The second click only moves on; the unchanged group count shows the group actions were not run
  // again.
  form.BSynchronize()->click();
  EXPECT_EQ(GNotilo()->Groepen()->Count(), 4) << "the group actions ran once";
  ASSERT_TRUE(form.LeerlingenLoaded());
  const int entries = form.UpdateLeerlingen()->BronWithLeerlingen()->Count();
  const int actions = form.UpdateLeerlingen()->Actions()->Count();
  EXPECT_EQ(entries, 4);
  EXPECT_EQ(actions, 4);
  // One pupil list is fetched per source: four sources, four requests.
  EXPECT_EQ(Requests("Leerling"), 4) << "one pupil list per source";

  // Back on the groups page the command shows the pupils page again without loading it.
  form.PCsynchronize()->setCurrentWidget(form.TSGroepen());
  FlushActionUpdates();
  form.BSynchronize()->click();
  EXPECT_EQ(form.PCsynchronize()->currentWidget(), form.TSleerlingen());
  EXPECT_EQ(form.UpdateLeerlingen()->BronWithLeerlingen()->Count(), entries);
  EXPECT_EQ(form.UpdateLeerlingen()->Actions()->Count(), actions);
  EXPECT_EQ(Requests("Leerling"), 4);

  FlushActionUpdates();
  Answer(mrOK);
  form.BSynchronize()->click();
  EXPECT_TRUE(form.LeerlingenExecuted());
  // The execute handler is called once more after the pupils have run. The creation counts below
  // show it posts nothing new.
  form.ASynchronizeExecute();
  FlushActionUpdates();
  EXPECT_FALSE(form.BSynchronize()->isEnabled());

  // The gradebook's settings are stored with its first save.
  std::map<std::string, int> expected{{"notilogroep", 4}, {"notilobron", 4}, {"NotiloLid", 18}, {"NotiloParameter", 1}};
  EXPECT_EQ(CreationCounts(), expected);
  ExpectNoMembershipTwice();
  EXPECT_EQ(Records("NotiloLid", "NotiloID", notiloID).size(), 18u);
  int leden = 0;
  // The members summed over all groups in memory must match the eighteen stored records.
  for (int i = 0; i < GNotilo()->Groepen()->Count(); ++i) leden += GNotilo()->Groepen()->GetItems(i)->Leden()->Count();
  EXPECT_EQ(leden, 18);
}

TEST_F(SynchronizeTest, AfterAFailedGroupSaveTheGroupsAreStoredOnceBeforeThePupils) {
  TSynchronizeForm form;
  form.FormShow();
  FlushActionUpdates();
  // The settings are stored first, then the groups: the second group's reply is lost.
  testing::SetStandInFaults(*standIn, "applied-500@4");
  Answer(mrOK);
  form.BSynchronize()->click();
  testing::SetStandInFaults(*standIn, "");
  // Only the error box is shown; the question about going on to the pupils never comes.
  ASSERT_EQ(Asked().size(), 1u) << "no question about the pupils";
  EXPECT_EQ(Asked()[0].Type, mtError);
  // Only the first line of the message is compared; details may follow after the newline.
  EXPECT_EQ(Asked()[0].Text.substr(0, Asked()[0].Text.find('\n')), "De nieuwe groepen konden niet bewaard worden.");
  EXPECT_TRUE(form.SaveFailed());
  EXPECT_FALSE(form.LeerlingenLoaded());

  // "Naar leerlingen" stores the groups first; the group whose reply was lost is found, not made again.
  FlushActionUpdates();
  EXPECT_EQ(form.BSynchronize()->text().toStdString(), "Naar leerlingen");
  form.BSynchronize()->click();
  EXPECT_FALSE(form.SaveFailed());
  ASSERT_TRUE(form.LeerlingenLoaded());
  // A multiset keeps duplicates, so a group stored twice would make the distinct count smaller
  // than the total.
  std::multiset<std::string> names;
  for (const TJSON& row : Records("notilogroep", "NotiloID", notiloID)) names.insert(row["Omschrijving"].get<std::string>());
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 4u) << "no group twice";
  EXPECT_EQ(Records("notilobron", "NotiloID", notiloID).size(), 4u);
  EXPECT_EQ(CreationCounts()["notilogroep"], 4);
  // Closes the dialog without executing anything further.
  form.reject();
}

TEST_F(SynchronizeTest, SourcesAreDraggedOntoProposedGroupsOnceEach) {
  TSynchronizeForm form;
  form.FormShow();
  // The form is sized, shown and given an event pass so that rows have real visual rectangles to
  // aim drags at.
  form.resize(900, 700);
  form.show();
  QApplication::processEvents();
  QTreeView* bronnen = form.LVBronnen();
  QTreeView* groepen = form.TVGroepen();

  // Builds a drag object through the form's own start-drag handler, at the centre of the given
  // source row.
  auto dragOf = [&](int row) {
    return form.LVBronnenStartDrag(bronnen->visualRect(bronnen->model()->index(row, 0)).center());
  };
  // Rows in code order: 3A, 3A/LAT, 3B, 3B/INF.
  std::unique_ptr<TBronDragObject> drie_b = dragOf(2);
  ASSERT_NE(drie_b, nullptr);
  EXPECT_EQ(drie_b->Bron()->GetCode(), "3B");
  // Four rows do not reach the bottom of the viewport, so no drag object is made there.
  EXPECT_EQ(form.LVBronnenStartDrag(QPoint(5, bronnen->viewport()->height() - 2)), nullptr) << "no item there";

  const QModelIndex latijn = Find(groepen->model(), "Groep toevoegen: 3A/LAT/Latijn");
  ASSERT_TRUE(latijn.isValid());
  EXPECT_TRUE(DragOverAt(groepen, drie_b.get(), CenterOf(groepen, latijn)));
  EXPECT_TRUE(DropAt(groepen, drie_b.get(), CenterOf(groepen, latijn)));
  // The group is looked up again, since a plain QModelIndex taken before the drop may not survive
  // the model's changes.
  const QModelIndex latijnNa = Find(groepen->model(), "Groep toevoegen: 3A/LAT/Latijn");
  EXPECT_EQ(Texts(groepen->model(), latijnNa),
            (std::vector<std::string>{"Klasgroep \"3A/LAT/Latijn\" toevoegen", "Klas \"3 Moderne B\" toevoegen"}));

  // The same source again: refused, on the group and on its source nodes.
  EXPECT_FALSE(DragOverAt(groepen, drie_b.get(), CenterOf(groepen, latijnNa)));
  // The drop lands on the group's first source node, and the child count stays at two.
  EXPECT_FALSE(DropAt(groepen, drie_b.get(), CenterOf(groepen, groepen->model()->index(0, 0, latijnNa))));
  EXPECT_EQ(groepen->model()->rowCount(latijnNa), 2);
  // A source the group has from its proposal is refused as well.
  std::unique_ptr<TBronDragObject> latijnBron = dragOf(1);
  EXPECT_FALSE(DragOverAt(groepen, latijnBron.get(), CenterOf(groepen, latijnNa)));

  // Dropped on a source node under another group, the source joins that group.
  const QModelIndex informatica = Find(groepen->model(), "Groep toevoegen: 3B/INF/Informatica");
  // The first child of the Informatica proposal is its source node. A drop there goes to that
  // node's group.
  const QModelIndex informaticaBron = groepen->model()->index(0, 0, informatica);
  std::unique_ptr<TBronDragObject> drie_a = dragOf(0);
  EXPECT_TRUE(DropAt(groepen, drie_a.get(), CenterOf(groepen, informaticaBron)));
  const QModelIndex informaticaNa = Find(groepen->model(), "Groep toevoegen: 3B/INF/Informatica");
  EXPECT_EQ(groepen->model()->rowCount(informaticaNa), 2);

  // Below the last node there is nothing to drop on; nor is anything else than a source taken.
  EXPECT_FALSE(DragOverAt(groepen, drie_a.get(), QPoint(5, groepen->viewport()->height() - 2)));
  QMimeData text;
  // Plain text mime data is refused even over a valid group.
  text.setText("3A");
  EXPECT_FALSE(DragOverAt(groepen, &text, CenterOf(groepen, informaticaNa)));

  FlushActionUpdates();
  // No stops after the groups, so only the group actions and their sources are stored.
  Answer(mrNo);
  form.BSynchronize()->click();
  TGroep* groep = GroepNamed("3A/LAT/Latijn");
  ASSERT_NE(groep, nullptr);
  std::set<int> ids;
  for (int i = 0; i < groep->Bronnen()->Count(); ++i) ids.insert(groep->Bronnen()->GetItems(i)->BronID());
  // The Latijn group ends with exactly two sources.
  EXPECT_EQ(ids, (std::set<int>{351, 302}));
  // The four proposed sources plus the two dropped ones give six source records.
  EXPECT_EQ(Records("notilobron", "NotiloID", notiloID).size(), 6u);
  // After the execution nothing more is dropped.
  std::unique_ptr<TBronDragObject> later = dragOf(3);
  // Once the group actions have run, the tree refuses any further drop.
  EXPECT_FALSE(DragOverAt(groepen, later.get(), CenterOf(groepen, groepen->model()->index(0, 0))));
  form.reject();
}

TEST_F(SynchronizeTest, ProposedGroupsAreRenamedAddedAndSwitchedOff) {
  TSynchronizeForm form;
  form.FormShow();
  QTreeView* groepen = form.TVGroepen();
  QAbstractItemModelTester tester(groepen->model(), Fatal);

  const QModelIndex moderneB = Find(groepen->model(), "Groep toevoegen: 3 Moderne B");
  groepen->setCurrentIndex(moderneB);
  FlushActionUpdates();
  EXPECT_TRUE(form.SBRename()->isEnabled());
  EXPECT_EQ(form.SBRename()->toolTip().toStdString(), "Geselecteerde groep hernoemen");
  // The reply comes with the text the user would type into the prompt.
  Answer(mrOK, "Wiskunde 3B");
  form.SBRename()->click();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Caption, "notilo leerlinggroep hernoemen.");
  EXPECT_EQ(Asked()[0].Text, "Geef de nieuwe naam voor de leerlinggroep:");
  EXPECT_EQ(Asked()[0].Value, "3 Moderne B") << "prefilled with the proposed name";
  EXPECT_TRUE(Find(groepen->model(), "Groep toevoegen: Wiskunde 3B").isValid());

  // A source node cannot be renamed.
  groepen->setCurrentIndex(groepen->model()->index(0, 0, Find(groepen->model(), "Groep toevoegen: Wiskunde 3B")));
  FlushActionUpdates();
  // Only group nodes can be renamed; a selected source node disables the button.
  EXPECT_FALSE(form.SBRename()->isEnabled());

  // Cancelling the name prompt adds no group.
  Answer(mrCancel);
  form.SBAddGroep()->click();
  EXPECT_EQ(groepen->model()->rowCount(), 4);
  // A name that is empty or only blanks is refused, as in the groups window.
  for (const char* blank : {"", "   "}) {
    // Two replies are queued: one for the name prompt and one for the error message that follows.
    // That is why the name prompt is second from the end of Asked().
    Answer(mrOK, blank);
    Answer(mrOK);
    form.SBAddGroep()->click();
    EXPECT_EQ(Asked()[Asked().size() - 2].Caption, "Nieuwe groep");
    EXPECT_EQ(Asked()[Asked().size() - 2].Text, "Geef de naam voor de nieuwe groep:");
    EXPECT_EQ(MessageTexts().back(), "Omschrijving mag niet leeg zijn");
    EXPECT_EQ(groepen->model()->rowCount(), 4);
  }
  Answer(mrOK, "Projectgroep");
  form.SBAddGroep()->click();
  // The added group is appended as the fifth top-level row.
  ASSERT_EQ(groepen->model()->rowCount(), 5);
  EXPECT_EQ(Text(groepen->model()->index(4, 0)), "Groep toevoegen: Projectgroep");
  groepen->setCurrentIndex(groepen->model()->index(4, 0));
  // Renaming to blanks is refused in the same way, and the old name stays.
  Answer(mrOK, " ");
  Answer(mrOK);
  form.SBRename()->click();
  EXPECT_EQ(MessageTexts().back(), "Omschrijving mag niet leeg zijn");
  EXPECT_EQ(Text(groepen->model()->index(4, 0)), "Groep toevoegen: Projectgroep");

  // A double click switches a group and its sources off.
  const QModelIndex moderneA = Find(groepen->model(), "Groep toevoegen: 3 Moderne A");
  groepen->setCurrentIndex(moderneA);
  // Acts on the current index, which is why the group is selected first.
  form.TVGroepenDblClick();
  EXPECT_EQ(moderneA.data(ImageIndexRole).toInt(), siDeselected);
  EXPECT_EQ(moderneA.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_EQ(groepen->model()->index(0, 0, moderneA).data(ImageIndexRole).toInt(), siDeselected);
  // Unticking the check box does the same.
  const QModelIndex latijn = Find(groepen->model(), "Groep toevoegen: 3A/LAT/Latijn");
  // Unticking goes through the model's setData, as the view's check box would.
  groepen->model()->setData(latijn, Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_EQ(latijn.data(ImageIndexRole).toInt(), siDeselected);

  FlushActionUpdates();
  Answer(mrNo);
  // Only the selected proposals run: the renamed group, Informatica and the new project group.
  form.BSynchronize()->click();
  std::set<std::string> names;
  for (int i = 0; i < GNotilo()->Groepen()->Count(); ++i)
    names.insert(GNotilo()->Groepen()->GetItems(i)->Omschrijving());
  EXPECT_EQ(names, (std::set<std::string>{"Wiskunde 3B", "3B/INF/Informatica", "Projectgroep"}));
  // 3 Moderne A was switched off, so it has no state image, while the project group shows
  // executed.
  EXPECT_EQ(Find(groepen->model(), "Groep toevoegen: 3 Moderne A").data(StateIndexRole).toInt(), -1)
      << "a deselected action shows no outcome";
  EXPECT_EQ(Find(groepen->model(), "Groep toevoegen: Projectgroep").data(StateIndexRole).toInt(), siExecuted);
  form.reject();
}

TEST_F(SynchronizeTest, ThePupilsPageAloneChecksTheGroupsOnceAndShowsFailures) {
  // Groups and memberships are synchronised beforehand, so the only pupil change left is the leave
  // date set next.
  SynchroniseWithoutDialog();
  // Lotte leaves on 15 January.
  client.RESTPutID("Leerling", TJSON{{"LoopbaanTot", Format("%d-01-15", schooljaar + 1)}}, 5001);
  standIn->ClearRequests();

  TSynchronizeForm form;
  // Must be set before FormShow, which then loads only the pupils page.
  form.SetLeerlingenOnly(true);
  form.FormShow();
  ASSERT_TRUE(form.LeerlingenLoaded());
  EXPECT_FALSE(form.GroepenLoaded());
  EXPECT_EQ(Requests("LesGroepKandidaat"), 1) << "once, to check that every group has all its sources";
  EXPECT_EQ(Requests("LesGroepKandidaatDeel"), 1) << "the sources once, for the pupils page";
  QAbstractItemModel* acties = form.TVLeerlingActies()->model();
  QAbstractItemModelTester tester(acties, Fatal);
  ASSERT_EQ(acties->rowCount(), 2);
  const std::string lotte = Format("Leerling Lotte Aerts aanpassing uit groep op 15-01-%d", schooljaar + 1);
  const QModelIndex update = Find(acties, lotte);
  ASSERT_TRUE(update.isValid());

  // Pointed at a group Lotte is no member of, the action fails with its reason.
  auto* action = dynamic_cast<TLeerlingUpdateDatumsAction*>(form.LeerlingActiesMediator()->ActionOfNode(update));
  ASSERT_NE(action, nullptr);
  action->Groep = GroepNamed("3 Moderne B");
  ASSERT_NE(action->Groep, nullptr);

  FlushActionUpdates();
  Answer(mrOK);
  form.BSynchronize()->click();
  // The failing pupil counts once, as its group's failure.
  EXPECT_EQ(form.UpdateLeerlingen()->ErrorCount(), 1);
  EXPECT_EQ(MessageTexts().back(), "Er traden 1 fouten op bij het aanpassen van de leerlinggroepen.");
  bool shown = false;
  // Second-level action nodes are scanned for a failed state. shown guards against the loop
  // finding none at all.
  for (int i = 0; i < acties->rowCount(); ++i)
    for (int j = 0; j < acties->rowCount(acties->index(i, 0)); ++j) {
      const QModelIndex node = acties->index(j, 0, acties->index(i, 0));
      if (node.data(StateIndexRole).toInt() != siFailed) continue;
      EXPECT_NE(Text(node).find(" Fout : Leerling zit niet in deze groep"), std::string::npos) << Text(node);
      shown = true;
    }
  EXPECT_TRUE(shown);
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(SynchronizeTest, AFailedPupilAnalysisClosesTheDialogAndSynchronisesNothing) {
  testing::SynchroniseGroupsWithoutDialog(schooljaar);
  // A pupil of the administration that the service has no person record of.
  for (const TJSON& row : Records("notilopersoon", "LeerlingID", 5011))
    client.RESTDelete("notilopersoon", std::to_string(row["ID"].get<int>()));
  standIn->ClearRequests();

  TSynchronizeForm form;
  form.SetLeerlingenOnly(true);
  Answer(mrOK);
  // The failure must be reported in a box by the dialog, and FormShow must still come back through
  // Guard as true.
  EXPECT_TRUE(Guard([&] { form.FormShow(); })) << "the dialog tells the failure itself";
  ASSERT_EQ(Asked().size(), 1u);
  testing::ExpectFailureBox(Asked()[0], "De gegevens van de administratie konden niet opgehaald worden.",
                            "Leerlingen uit de administratie");
  // The reason follows the first line of the box's text.
  EXPECT_NE(Asked()[0].Text.find("\nKon leerling met ID 5011 niet vinden"), std::string::npos) << Asked()[0].Text;
  EXPECT_TRUE(form.Failed());
  EXPECT_EQ(form.result(), QDialog::Rejected);
  FlushActionUpdates();
  EXPECT_FALSE(form.BSynchronize()->isEnabled());
  // Calling execute directly after the failure must send no membership.
  form.ASynchronizeExecute();
  EXPECT_TRUE(Creations().empty()) << "no membership is sent";
  EXPECT_FALSE(form.LeerlingenExecuted());
}

TEST_F(SynchronizeTest, AFailedLogonLeavesThePageEmptyAndTheCommandOff) {
  testing::TClosedPort closed;
  // The sync site points at a port with nothing listening, so logging on fails.
  GEnvironment()->SetSyncWebSite("http://127.0.0.1:" + std::to_string(closed.Port()) + "/");
  TSynchronizeForm form;
  // Two replies are queued: Cancel refuses a new logon attempt, and OK closes the failure box.
  Answer(mrCancel);  // "Niet aanmelden"
  Answer(mrOK);
  form.FormShow();
  ASSERT_EQ(Asked().size(), 2u);
  EXPECT_EQ(Asked()[0].Caption, "Aanmelden op website mislukt");
  testing::ExpectFailureBox(Asked()[1], "Niet aangemeld op de website: de synchronisatie kan niet verder.",
                            "Groepen uit de administratie");
  EXPECT_FALSE(form.GroepenLoaded());
  FlushActionUpdates();
  EXPECT_FALSE(form.BSynchronize()->isEnabled());
  // The command stays off on the pupils page too.
  form.PCsynchronize()->setCurrentWidget(form.TSleerlingen());
  FlushActionUpdates();
  EXPECT_FALSE(form.BSynchronize()->isEnabled());
  EXPECT_FALSE(form.SBAddGroep()->isEnabled());
}

TEST_F(SynchronizeTest, TheDialogShowsTheStatusWhileItLivesAndReturnsFalse) {
  std::vector<std::string> elsewhere;
  // Collects status messages that the dialog does not show itself.
  StatusHandler = [&elsewhere](const std::string& message) { elsewhere.push_back(message); };
  bool closed = false;
  // ShowSynchronize blocks in the dialog's event loop, so a timer acts inside it. Every 10 ms it
  // looks for the visible dialog with its pupils loaded, acts once thanks to closed, checks the
  // status label and clicks close.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* form = qobject_cast<TSynchronizeForm*>(widget);
      if (form == nullptr || !form->isVisible() || !form->LeerlingenLoaded() || closed) continue;
      closed = true;
      ShowStatus("Bijna klaar");
      EXPECT_EQ(form->LStatus()->text().toStdString(), "Bijna klaar");
      form->BClose()->click();
    }
  });
  poll.start();
  // A fallback that rejects any open dialog after twenty seconds, so a poll that never matches
  // cannot hang the run.
  QTimer::singleShot(20000, [] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TSynchronizeForm*>(widget)) form->reject();
  });
  Answer(mrOK);  // nothing to do for an empty gradebook's pupils
  // Closing the dialog makes ShowSynchronize return false.
  EXPECT_FALSE(ShowSynchronize(true));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(elsewhere.empty()) << "the dialog showed every status itself";
  // Once the dialog is gone, status goes to the handler again.
  ShowStatus("Daarna");
  EXPECT_EQ(elsewhere, std::vector<std::string>{"Daarna"});
  // Resets the handler, so later status messages do not write into this test's vector after it is
  // gone.
  StatusHandler = nullptr;
}

// The action tree on its own: texts and images of selected, deselected,
// executed and failed actions.
TEST_F(SynchronizeTest, ActionNodesShowSelectionOutcomeAndError) {
  // Raw pointers are kept before ownership moves into the list, so the cases below can change the
  // actions.
  TBaseObjectList actions(nullptr, true);
  auto add = std::make_unique<TAddGroepAction>();
  add->SetGroepNaam("5 Latijn");
  TAddGroepAction* groep = add.get();
  actions.Add(std::move(add));
  auto failing = std::make_unique<TSynchronizeAction>();
  TSynchronizeAction* fout = failing.get();
  actions.Add(std::move(failing));
  QTreeView view;
  // The mediator binds the action list to the view and gives it the model checked below.
  TUpdateActionMediator mediator(&actions, &view);
  QAbstractItemModelTester tester(view.model(), Fatal);
  const QAbstractItemModel* model = view.model();

  struct Case {
    const char* step;
    std::function<void()> act;
    int groepImage, groepState, foutState;
    std::string foutText;
  };
  // The cases run in order, and each builds on the state the previous one left. "state images"
  // switches the mediator to large state images, which the icon size check follows.
  const Case cases[] = {
      {"proposed", [] {}, siSelected, -1, -1, ""},
      {"switched off", [&] { groep->SetSelected(false); }, siDeselected, -1, -1, ""},
      {"state images", [&] { mediator.SetStateImages(true); }, siDeselected, -1, -1, ""},
      {"executed",
       [&] {
         groep->SetSelected(true);
         groep->MarkExecuted();
         fout->SetExecuteError("EConvertError Kapot");
         fout->MarkExecuted();
       },
       siSelected, siExecuted, siFailed, " Fout : EConvertError Kapot"},
      {"deselected after running", [&] { fout->SetSelected(false); }, siSelected, siExecuted, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    c.act();
    EXPECT_EQ(Text(model->index(0, 0)), "Groep toevoegen: 5 Latijn");
    EXPECT_EQ(model->index(0, 0).data(ImageIndexRole).toInt(), c.groepImage);
    EXPECT_EQ(model->index(0, 0).data(StateIndexRole).toInt(), c.groepState);
    EXPECT_EQ(model->index(1, 0).data(StateIndexRole).toInt(), c.foutState);
    EXPECT_EQ(Text(model->index(1, 0)), c.foutText);
    // The first available size of the decoration icon: 32 pixels wide with state images on, 16
    // without.
    const QSize size = model->index(0, 0).data(Qt::DecorationRole).value<QIcon>().availableSizes().value(0);
    EXPECT_EQ(size.width(), mediator.StateImages() ? 32 : 16);
  }
}

TEST_F(SynchronizeTest, FirstOpensShowingTheActionTextsAndEveryControl) {
  TSynchronizeForm form;
  // The window is given its first size before loading, so clipping is judged at the size it first
  // opens with.
  testing::ShowAtFirstSize(form);
  form.FormShow();
  ASSERT_TRUE(form.GroepenLoaded());
  QApplication::processEvents();
  // No control may be clipped on the groups page.
  EXPECT_EQ(testing::ClippedControls(form), std::vector<std::string>{}) << "groups page";
  // The pupils page, with its pupils' actions, in the same window.
  FlushActionUpdates();
  // Yes continues to the pupils page after the groups are created, in the same window.
  Answer(mrYes);
  form.BSynchronize()->click();
  ASSERT_TRUE(form.LeerlingenLoaded());
  QApplication::processEvents();
  EXPECT_EQ(testing::ClippedControls(form), std::vector<std::string>{}) << "pupils page";
}

}  // namespace
}  // namespace notilo
