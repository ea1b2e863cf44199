// The point upload dialog against a stand-in with the sample school: the
// records it builds (percentage, absence code, empty), the choice of a report
// subject part per class with the page change refused until every class has
// one, the confirmation, a retry after a failed upload with the count suffix
// sent once, and the column marked as sent and saved only after success; the
// stand-in's stored upload is compared record by record, byte by byte. A
// failed logon, read or store is told as a failed save, and nothing is sent.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <functional>

#include "base/cp1252.h"
#include "base/format.h"
#include "core/config.h"
#include "core/mdldisplay_admin.h"
#include "core/mdlnotilo.h"
#include "core/notilosynchro.h"
#include "server/mdlserverdata.h"
#include "tests/ui/synchro_fixture.h"
#include "ui/common/guard.h"
#include "ui/print/dlgeditmemotext.h"
#include "ui/synchro/frmuploadpunten.h"
#include "ui/synchro/synchromediators.h"

namespace notilo {
namespace {

using testing::SetStandInFaults;
using testing::StandInUploads;
using testing::SynchroUiTest;
constexpr auto Fatal = QAbstractItemModelTester::FailureReportingMode::Fatal;

std::string Text(const QModelIndex& index) { return index.data().toString().toStdString(); }

// What the dialog says while classes lack a part, and what to do about it.
std::string Unchosen(const std::string& klassen) {
  return "Voor de volgende klas(sen) is nog geen vakonderdeel gekozen:\n" + klassen +
         "\nKies op de pagina \"Rapport vakonderdelen\" voor elke klas het vakonderdeel: klik erop, of druk op "
         "Enter of de spatiebalk.";
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// Plays the teacher in the text dialog: reads what it shows, types the text
// and confirms or cancels. A dialog left open after 10 s is cancelled.
class TMemoScript {
public:
  TMemoScript(std::string typed, bool confirm) : typed_(std::move(typed)), confirm_(confirm) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
    QTimer::singleShot(10000, &timer_, [] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* memo = qobject_cast<TEditMemoForm*>(widget)) memo->reject();
    });
  }
  std::string Shown;

private:
  void Poll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* memo = qobject_cast<TEditMemoForm*>(widget);
      if (memo == nullptr || !memo->isVisible()) continue;
      Shown = memo->Memo1->toPlainText().toStdString();
      memo->Memo1->setPlainText(QString::fromStdString(typed_));
      if (confirm_)
        memo->accept();
      else
        memo->reject();
    }
  }
  std::string typed_;
  bool confirm_;
  QTimer timer_;
};

struct TExpected {
  int leerling;
  int periode;
  int vakonderdeel;
  double punt;
  std::string commentaar;
};

// What the stand-in stores of a record: the record as sent, how its comment travelled and its bytes.
nlohmann::json Stored(const TExpected& e) {
  return nlohmann::json{{"PeriodeID", e.periode},
                        {"VakonderdeelID", e.vakonderdeel},
                        {"LeerlingID", e.leerling},
                        {"LoopbaanID", e.leerling + 3000},
                        {"Punt", e.punt},
                        {"Commentaar", e.commentaar},
                        {"Encoding", "windows-1252"},
                        {"CommentaarBytes", Hex(UTF8ToCP1252(e.commentaar))}};
}

class UploadPuntenTest : public SynchroUiTest {
protected:
  void SetUp() override {
    SynchroUiTest::SetUp();
    SynchroniseWithoutDialog();
    groep = GroepNamed("3 Moderne A");
    ASSERT_NE(groep, nullptr);
    AddVakken(groep);
    wis = groep->Vakken()->FindByCode("WIS");
    ASSERT_NE(wis, nullptr);
  }

  TLeerling* Leerling(int llId) const {
    for (int i = 0; i < GNotilo()->Leerlingen()->Count(); ++i)
      if (GNotilo()->Leerlingen()->GetItems(i)->LL_ID() == llId) return GNotilo()->Leerlingen()->GetItems(i);
    return nullptr;
  }

  // The report columns of WIS, P1 calculated from the entered T1 (maximum 20):
  // Lotte 13.5, Ilse 20, Mira 9; Noor absent ("ND"), Fien with a comment only.
  void MakeColumns() {
    AddRapportKolommen(groep, wis);
    for (int i = 0; i < groep->Toetsen()->Count(); ++i)
      if (groep->Toetsen()->GetItems(i)->Code() == "P1")
        p1 = dynamic_cast<TBerekenToets*>(groep->Toetsen()->GetItems(i));
    ASSERT_NE(p1, nullptr);
    auto toets = std::make_unique<TIngaveToets>();
    toets->InitNew();
    TIngaveToets* t1 = toets.get();
    groep->Toetsen()->Add(std::move(toets));
    t1->SetGroep(groep);
    t1->SetVak(wis);
    t1->SetCode("T1");
    t1->SetValueType(vtNumerical);
    t1->SetMaximum(TFixed::FromInt(20));
    const std::pair<int, int64_t> punten[] = {{5001, 135000}, {5007, 200000}, {5009, 90000}};
    for (const auto& [llId, raw] : punten) {
      TBasePunt* punt = GNotilo()->Punten()->AddPunt(t1, true);
      punt->SetLeerling(Leerling(llId));
      groep->Punten()->Add(static_cast<TtiObject*>(punt));
      punt->GetValue()->SetAsFloat(TFixed::FromRaw(raw));
    }
    p1->SetFormule("T1");
    TBasePunt* noor = groep->Punten()->FindPunt(Leerling(5003), p1);
    noor->SetAfwezigheidsCode("ND");
    noor->SetCommentaar("Afwezig");
    groep->Punten()->FindPunt(Leerling(5005), p1)->SetCommentaar("Ziek");
    groep->Punten()->FindPunt(Leerling(5001), p1)->SetCommentaar("Caf\xC3\xA9 goed");
  }

  // Chooses the part of the class by double-clicking its node.
  void Choose(TUploadPuntenForm& form, const QModelIndex& node) {
    form.TVKlasVakken()->setCurrentIndex(node);
    form.TVKlasVakkenDblClick();
  }

  // The records of every upload call, as they went over the wire.
  std::vector<nlohmann::json> RPCBodies() {
    std::vector<nlohmann::json> bodies;
    for (const auto& request : standIn->Requests())
      if (request["body"].get<std::string>().find("SetRapportPunten") != std::string::npos)
        bodies.push_back(nlohmann::json::parse(request["body"].get<std::string>())["data"]);
    return bodies;
  }

  bool SentOnServer() {
    for (const TJSON& row : Records("notilotoets", "NotiloID", notiloID))
      if (row["Code"] == "P1") return (row["Flags"].get<int>() & 1) != 0;
    return false;
  }

  TGroep* groep = nullptr;
  TVak* wis = nullptr;
  TBerekenToets* p1 = nullptr;
};

TEST_F(UploadPuntenTest, OneClassItsRecordsAndTheirUpload) {
  MakeColumns();
  TUploadPuntenForm form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Punten overbrengen naar rapport");
  form.SetToets(p1);
  form.FormShow();
  ASSERT_EQ(form.Klassen()->Count(), 1);
  EXPECT_TRUE(form.CBCalcToetsaantal()->isHidden());
  EXPECT_EQ(form.PCUploadPunten()->currentIndex(), 0);
  EXPECT_EQ(form.LSelectVakonderdelen()->text().toStdString(),
            "Selecteer voor klas \"3A\"\nhet vakonderdeel dat hoort bij \"Wiskunde\"");

  QAbstractItemModel* tree = form.TVKlasVakken()->model();
  QAbstractItemModelTester treeTester(tree, Fatal);
  ASSERT_EQ(tree->rowCount(), 4) << "a single class shows its parts as the top nodes";
  EXPECT_EQ(Text(tree->index(0, 0)), "WIS Wiskunde");
  // The part named after the column's subject is chosen already.
  EXPECT_EQ(tree->index(0, 0).data(ImageIndexRole).toInt(), uiDeelChosen);
  form.TVKlasVakken()->setCurrentIndex(tree->index(0, 0));
  form.ToggleVakOnderdeel();
  EXPECT_EQ(tree->index(0, 0).data(ImageIndexRole).toInt(), uiDeelOpen);

  // Without a part the second page is refused.
  Answer(mrOK);
  form.PCUploadPunten()->setCurrentIndex(1);
  EXPECT_EQ(form.PCUploadPunten()->currentIndex(), 0);
  EXPECT_EQ(MessageTexts().back(), Unchosen("3A"));
  Choose(form, tree->index(0, 0));
  EXPECT_EQ(tree->index(0, 0).data(ImageIndexRole).toInt(), uiDeelChosen);
  form.PCUploadPunten()->setCurrentIndex(1);
  EXPECT_EQ(form.PCUploadPunten()->currentIndex(), 1);
  EXPECT_EQ(form.LPunten()->text().toStdString(),
            "Punten van \"Wiskunde\" worden doorgestuurd\nnaar vak \"Wiskunde\" van het Brelko-rapport");

  // One record per member in membership order: a percentage of the rounded
  // maximum, the absence letter negated, -1 for an empty point; every found
  // point's comment.
  const std::vector<TExpected> records{{5001, 401, 0, 67.5, "Caf\xC3\xA9 goed"},
                                       {5003, 401, 0, -78, "Afwezig"},
                                       {5005, 401, 0, -1, "Ziek"},
                                       {5007, 401, 0, 100, ""},
                                       {5009, 401, 0, 45, ""},
                                       {5011, 401, 0, -1, ""}};
  ASSERT_EQ(form.Punten()->Length(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const TPuntData* r = form.Punten()->GetItems(i);
    const TExpected& e = records[static_cast<size_t>(i)];
    EXPECT_EQ(r->LeerlingID, e.leerling);
    EXPECT_EQ(r->LoopbaanID, e.leerling + 3000);
    EXPECT_EQ(r->PeriodeID, e.periode);
    EXPECT_DOUBLE_EQ(r->Punt, e.punt);
    EXPECT_EQ(r->Commentaar, e.commentaar);
  }

  QAbstractItemModel* grid = form.SGPunten()->model();
  QAbstractItemModelTester gridTester(grid, Fatal);
  std::vector<std::string> headers;
  for (int c = 0; c < grid->columnCount(); ++c)
    headers.push_back(grid->headerData(c, Qt::Horizontal).toString().toStdString());
  EXPECT_EQ(headers, (std::vector<std::string>{"Leerling", "Klas", "Nr", "Punt (%)", "Commentaar"}));
  std::vector<std::string> rows;
  for (int r = 0; r < grid->rowCount(); ++r)
    rows.push_back(Text(grid->index(r, 0)) + "|" + Text(grid->index(r, 1)) + "|" + Text(grid->index(r, 2)) + "|" +
                   Text(grid->index(r, 3)));
  EXPECT_EQ(rows, (std::vector<std::string>{"Lotte Aerts|3A|1|67,5", "Noor Claes|3A|2|N", "Fien Engels|3A|3|",
                                            "Ilse Hermans|3A|4|100", "Mira Lemmens|3A|5|45", "Roos Nys|3A|6|"}));
  EXPECT_FALSE(grid->flags(grid->index(0, 2)) & Qt::ItemIsEditable);
  EXPECT_TRUE(grid->flags(grid->index(0, 3)) & Qt::ItemIsEditable);

  // Values and comments are edited in the grid; a value that is no number is refused.
  EXPECT_TRUE(grid->setData(grid->index(4, 3), "50"));
  EXPECT_EQ(form.Punten()->GetItems(4)->Punt, 50);
  Answer(mrOK);
  EXPECT_FALSE(grid->setData(grid->index(4, 3), "veel"));
  EXPECT_EQ(Asked().back().Caption, "Fout");
  EXPECT_EQ(form.Punten()->GetItems(4)->Punt, 50);
  form.resize(900, 600);
  form.show();
  QApplication::processEvents();
  // The comment's button opens the text dialog; only OK replaces the comment.
  const QPoint button = TEllipsisDelegate::ButtonRect(form.SGPunten()->visualRect(grid->index(3, 4))).center();
  {
    TMemoScript memo("Goed gedaan", true);
    QTest::mouseClick(form.SGPunten()->viewport(), Qt::LeftButton, {}, button);
    EXPECT_EQ(memo.Shown, "");
  }
  EXPECT_EQ(form.Punten()->GetItems(3)->Commentaar, "Goed gedaan");
  {
    TMemoScript memo("Niet dit", false);
    QTest::mouseClick(form.SGPunten()->viewport(), Qt::LeftButton, {}, button);
    EXPECT_EQ(memo.Shown, "Goed gedaan");
  }
  EXPECT_EQ(form.Punten()->GetItems(3)->Commentaar, "Goed gedaan");

  // Not confirmed: nothing goes.
  Answer(mrCancel);
  form.BUpload()->click();
  EXPECT_EQ(Asked().back().Caption, "Bevestigen doorsturen");
  EXPECT_EQ(Asked().back().Text,
            "Het doorsturen van de punten kan nu beginnen.\nDeze operatie kan niet onderbroken worden.");
  ASSERT_EQ(Asked().back().Buttons.size(), 2u);
  EXPECT_EQ(Asked().back().Buttons[0].Caption, "Punten zenden");
  EXPECT_EQ(Asked().back().Buttons[1].Caption, "Neen, nog niet zenden");
  EXPECT_TRUE(StandInUploads(*standIn).empty());

  Answer(mrOK);
  Answer(mrOK);
  form.BUpload()->click();
  EXPECT_EQ(MessageTexts().back(), "De punten zijn correct doorgestuurd.");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(p1->Doorgestuurd());
  EXPECT_TRUE(SentOnServer());
  ASSERT_EQ(p1->VakOnderdeelBronnen()->Count(), 1);
  EXPECT_EQ(p1->VakOnderdeelBronnen()->GetItems(0)->BronID(), 501);
  EXPECT_EQ(p1->VakOnderdeelBronnen()->GetItems(0)->BronSubType(), bstVakOnderdeel);
  EXPECT_EQ(Records("notilobron", "ExterneID", 501).size(), 1u);

  std::vector<TExpected> sent = records;
  for (TExpected& e : sent) e.vakonderdeel = 501;
  sent[4].punt = 50;
  sent[3].commentaar = "Goed gedaan";
  const nlohmann::json uploads = StandInUploads(*standIn);
  ASSERT_EQ(uploads.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(uploads[i], Stored(sent[i])) << i;
}

TEST_F(UploadPuntenTest, AFailedUploadIsRetriedAndTheCountSuffixSentOnce) {
  MakeColumns();
  GEnvironment()->SetShowCalcToetsAantal(true);
  TUploadPuntenForm form;
  form.SetToets(p1);
  form.FormShow();
  EXPECT_EQ(form.ToetsAantal(), 1);
  EXPECT_FALSE(form.CBCalcToetsaantal()->isHidden());
  EXPECT_EQ(form.CBCalcToetsaantal()->text().toStdString(),
            "Aantal toetsen/taken waarop punt gebaseerd is (1), doorsturen.");
  form.CBCalcToetsaantal()->setChecked(true);
  Choose(form, form.TVKlasVakken()->model()->index(0, 0));
  standIn->ClearRequests();

  // The subject-part source is saved first (request 1); the upload (request 2) fails and waits.
  SetStandInFaults(*standIn, "500@2");
  Answer(mrOK);
  Answer(mrCancel);
  form.BUpload()->click();
  const TPromptRequest& question = Asked().back();
  EXPECT_EQ(question.Type, mtError);
  EXPECT_EQ(
      question.Text.rfind("Het doorsturen van de punten is mislukt.\nDe volgende foutboodschap werd ontvangen:\n", 0),
      0u)
      << question.Text;
  EXPECT_EQ(question.Text.substr(question.Text.size() - 18), "\nWat wilt u doen ?");
  ASSERT_EQ(question.Buttons.size(), 2u);
  EXPECT_EQ(question.Buttons[0].Caption, "Punten opnieuw doorsturen");
  EXPECT_EQ(question.Buttons[1].Caption, "Later nog eens proberen");
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_FALSE(p1->Doorgestuurd());
  EXPECT_FALSE(SentOnServer());
  EXPECT_TRUE(StandInUploads(*standIn).empty());
  EXPECT_EQ(Records("notilobron", "ExterneID", 501).size(), 1u) << "the source stays";

  // Pressed again: the first attempt fails, the retry goes through.
  SetStandInFaults(*standIn, "500@1");
  Answer(mrOK);
  Answer(mrRetry);
  Answer(mrOK);
  form.BUpload()->click();
  EXPECT_EQ(MessageTexts().back(), "De punten zijn correct doorgestuurd.");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_TRUE(p1->Doorgestuurd());
  EXPECT_TRUE(SentOnServer());
  EXPECT_EQ(Records("notilobron", "ExterneID", 501).size(), 1u);

  const std::vector<nlohmann::json> bodies = RPCBodies();
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[1], bodies[0]) << "every attempt sends the same records";
  EXPECT_EQ(bodies[2], bodies[0]);
  const nlohmann::json uploads = StandInUploads(*standIn);
  ASSERT_EQ(uploads.size(), 6u);
  const std::string suffix = " (uit 1 toetsen/taken)";
  for (const auto& stored : uploads) {
    const std::string commentaar = stored["Commentaar"].get<std::string>();
    ASSERT_GE(commentaar.size(), suffix.size());
    EXPECT_EQ(commentaar.substr(commentaar.size() - suffix.size()), suffix);
    EXPECT_EQ(commentaar.find(suffix), commentaar.size() - suffix.size()) << commentaar;
  }
  EXPECT_EQ(uploads[0], Stored({5001, 401, 501, 67.5, "Caf\xC3\xA9 goed" + suffix}));
  EXPECT_EQ(form.Punten()->GetItems(0)->Commentaar, "Caf\xC3\xA9 goed") << "the grid keeps the own comment";
}

// An upload that fails, refused or with its reply lost after it was applied,
// is told without the server's raw text, as not confirmed; each press of
// "Punten opnieuw doorsturen" sends the batch once more, never twice, and
// success is told once the server confirmed.
TEST_F(UploadPuntenTest, AFailedUploadIsToldAsNotConfirmedAndEachRetrySendsOneBatch) {
  MakeColumns();
  for (const char* fault : {"500", "applied-500", "applied-drop"}) {
    SCOPED_TRACE(fault);
    p1->SetDoorgestuurd(false);
    TUploadPuntenForm form;
    form.SetToets(p1);
    form.FormShow();
    ASSERT_TRUE(form.BUpload()->isEnabled());
    standIn->ClearRequests();
    // The first send saves the subject-part source before the upload.
    const bool bronSaved = p1->VakOnderdeelBronnen()->Count() == 0;
    SetStandInFaults(*standIn, Format("%s@%d", fault, bronSaved ? 2 : 1));
    prompts_->Asked.clear();
    Answer(mrOK);
    Answer(mrRetry);
    Answer(mrOK);
    form.BUpload()->click();
    SetStandInFaults(*standIn, "");
    ASSERT_EQ(Asked().size(), 3u);
    const TPromptRequest& told = Asked()[1];
    EXPECT_EQ(told.Type, mtError);
    EXPECT_EQ(told.Text.rfind("Het doorsturen van de punten is mislukt.\nDe volgende foutboodschap werd ontvangen:\n", 0),
              0u)
        << told.Text;
    EXPECT_NE(told.Text.find("\n\nNiet bevestigd:\nRapportpunten van kolom P1\n\nWat wilt u doen ?"), std::string::npos)
        << told.Text;
    EXPECT_FALSE(told.Details.empty());
    for (const char* raw : {"Request failed", "Request to website", "REST Call failed"})
      EXPECT_EQ(told.Text.find(raw), std::string::npos) << told.Text;
    EXPECT_EQ(Asked()[2].Text, "De punten zijn correct doorgestuurd.");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(SentOnServer());
    const std::vector<nlohmann::json> bodies = RPCBodies();
    ASSERT_EQ(bodies.size(), 2u) << "the first send and one retry";
    EXPECT_EQ(bodies[1], bodies[0]);
    EXPECT_EQ(bodies[0].size(), 6u) << "one record per member";
  }
}

// The report subject part is stored with the column before any point goes:
// when that store fails, nothing is sent, the teacher is told what is not
// stored, and the next press stores it once (also after a lost reply) and sends.
TEST_F(UploadPuntenTest, APartSourceThatIsNotStoredStopsTheUploadAndIsStoredOnceByTheNextPress) {
  MakeColumns();
  for (const char* fault : {"500@1", "applied-500@1", "applied-drop@1"}) {
    SCOPED_TRACE(fault);
    for (const TJSON& row : Records("notilobron", "ExterneID", 501))
      client.RESTDelete("notilobron", std::to_string(row["ID"].get<int>()));
    p1->VakOnderdeelBronnen()->Clear();
    p1->SetDoorgestuurd(false);
    TUploadPuntenForm form;
    form.SetToets(p1);
    form.FormShow();
    standIn->ClearRequests();
    SetStandInFaults(*standIn, fault);
    prompts_->Asked.clear();
    Answer(mrOK);
    Answer(mrOK);
    form.BUpload()->click();
    SetStandInFaults(*standIn, "");
    ASSERT_EQ(Asked().size(), 2u);
    testing::ExpectFailureBox(
        Asked()[1], "De punten zijn niet doorgestuurd: het rapport vakonderdeel van de kolom kon niet bewaard worden.",
        "Vakonderdeel WIS bij kolom P1\nRapportpunten van kolom P1");
    EXPECT_TRUE(RPCBodies().empty()) << "no point goes before its part is stored";
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_FALSE(p1->Doorgestuurd());

    Answer(mrOK);
    Answer(mrOK);
    form.BUpload()->click();
    EXPECT_EQ(MessageTexts().back(), "De punten zijn correct doorgestuurd.");
    EXPECT_EQ(Records("notilobron", "ExterneID", 501).size(), 1u) << "the part source once";
    EXPECT_EQ(RPCBodies().size(), 1u);
    EXPECT_TRUE(SentOnServer());
  }
}

// The percentage is worked out in decimals against the column's own maximum:
// the administration gets the teacher's mark as the grid shows it, never a
// binary neighbour of it (57 of 100 as 56.99999999999999) nor a share of the
// maximum rounded to a whole number (7,125 of 12,5 as 59.375).
TEST_F(UploadPuntenTest, ReportPointsAreTheExactPercentageOfTheColumnsMaximum) {
  MakeColumns();
  TBaseToets* t1 = groep->Toetsen()->FindByCode(wis, "T1", nullptr);
  ASSERT_NE(t1, nullptr);
  TBasePunt* lotte = groep->Punten()->FindPunt(Leerling(5001), t1);
  ASSERT_NE(lotte, nullptr);
  const auto quotient = [](int64_t a, int64_t b) { return TFixed::ExactQuotient(TFixed::FromRaw(a), TFixed::FromRaw(b)); };
  struct TCase {
    int64_t maximum;  // ten-thousandths, of both columns: the total is the mark itself
    int64_t punt;     // ten-thousandths
    double sent;
    const char* shown;  // in the dialog's grid
  };
  const TCase cases[] = {
      // Whole maxima send what they always sent.
      {1000000, 570000, 57, "57"},
      {200000, 125000, 62.5, "62,5"},
      {100000, 73000, 73, "73"},
      {200000, 143500, 71.75, "71,75"},
      {1000000, 10000, 1, "1"},
      {30000, 10000, quotient(1000000, 30000), "33,33"},
      {1000000, 1000001, 100.0001, "100"},
      // A maximum with decimals is used as it is, not rounded to 12 or 8.
      {125000, 71250, 57, "57"},
      {125000, 124988, 99.9904, "99,99"},
      {75000, 10000, quotient(1000000, 75000), "13,33"},
      {85000, 42500, 50, "50"},
      {4000, 5700, 142.5, "142,5"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.punt) + " of " + std::to_string(c.maximum));
    t1->SetMaximum(TFixed::FromRaw(c.maximum));
    p1->SetMaximum(TFixed::FromRaw(c.maximum));
    lotte->GetValue()->SetAsFloat(TFixed::FromRaw(c.punt));
    prompts_->Asked.clear();
    TUploadPuntenForm form;
    form.SetToets(p1);
    form.FormShow();
    EXPECT_TRUE(Asked().empty()) << "no warning about the maximum";
    EXPECT_EQ(form.Punten()->GetItems(0)->Punt, c.sent);
    EXPECT_EQ(Text(form.SGPunten()->model()->index(0, 3)), c.shown);
  }

  // Without a maximum (none over the formula either) 100 is used, after a warning.
  t1->SetMaximum(TFixed());
  p1->SetMaximum(TFixed());
  ASSERT_EQ(p1->Maximum(), TFixed());
  prompts_->Asked.clear();
  Answer(mrOK);
  {
    TUploadPuntenForm form;
    form.SetToets(p1);
    form.FormShow();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Het programma kon het maximum van de punten niet bepalen.\n"
                                                       "Een standaard waarde van 100 wordt gebruikt."});
    TBasePunt* total = groep->Punten()->FindPunt(Leerling(5001), p1);
    ASSERT_FALSE(total->IsEmpty());
    EXPECT_EQ(form.Punten()->GetItems(0)->Punt, total->GetValue()->GetAsFloat().ToDouble());
  }

  // Over the wire the number is the mark itself.
  t1->SetMaximum(TFixed::FromInt(100));
  p1->SetMaximum(TFixed::FromInt(100));
  lotte->GetValue()->SetAsFloat(TFixed::FromInt(57));
  TUploadPuntenForm form;
  form.SetToets(p1);
  form.FormShow();
  Answer(mrOK);
  Answer(mrOK);
  form.BUpload()->click();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  const std::vector<nlohmann::json> bodies = RPCBodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0][0]["Punt"].dump(), "57.0");
  EXPECT_EQ(StandInUploads(*standIn)[0]["Punt"], 57);
}

// The part is chosen by a click, Enter or a double-click, Space takes it back,
// and neither key presses the dialog's button.
TEST_F(UploadPuntenTest, APartIsChosenWithTheMouseOrTheKeyboard) {
  MakeColumns();
  TUploadPuntenForm form;
  form.SetToets(p1);
  form.FormShow();
  form.resize(720, 480);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTreeView* view = form.TVKlasVakken();
  QAbstractItemModel* tree = view->model();
  TDisplayKlasVakonderdelen* klas = form.Klassen()->GetItems(0);
  auto chosen = [&] { return klas->HasChosen() ? klas->Chosen()->ID : 0; };
  EXPECT_EQ(chosen(), 501) << "the part named after the subject";
  const size_t asked = Asked().size();

  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(tree->index(1, 0)).center());
  EXPECT_EQ(chosen(), 502);
  const QPoint third = view->visualRect(tree->index(2, 0)).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, third);
  EXPECT_EQ(chosen(), 503) << "a double-click never takes the choice back";
  view->setFocus();
  view->setCurrentIndex(tree->index(2, 0));
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_EQ(chosen(), 0);
  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_EQ(chosen(), 504);
  QTest::keyClick(view, Qt::Key_Up);
  QTest::keyClick(view, Qt::Key_Enter);
  EXPECT_EQ(chosen(), 503);
  EXPECT_EQ(Asked().size(), asked) << "Enter in the list never starts the upload";
  EXPECT_TRUE(RPCBodies().empty());

  // Without a part, the dialog says what to do.
  QTest::keyClick(view, Qt::Key_Space);
  Answer(mrOK);
  form.BUpload()->click();
  EXPECT_EQ(MessageTexts().back(), Unchosen("3A"));
  EXPECT_TRUE(RPCBodies().empty());
}

// The success is told only once the column's mark is stored; when that save
// fails the teacher hears that the points went and the mark did not.
TEST_F(UploadPuntenTest, SuccessIsToldOnlyAfterTheColumnIsStoredAsSent) {
  MakeColumns();
  TUploadPuntenForm form;
  form.SetToets(p1);
  form.FormShow();
  standIn->ClearRequests();
  // 1 the subject-part source, 2 the upload, 3 the column's mark.
  SetStandInFaults(*standIn, "500@3");
  Answer(mrOK);
  Answer(mrOK);
  form.BUpload()->click();
  SetStandInFaults(*standIn, "");
  EXPECT_EQ(StandInUploads(*standIn).size(), 6u);
  EXPECT_FALSE(SentOnServer());
  const std::vector<std::string> texts = MessageTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "De punten zijn correct doorgestuurd."), 0);
  const TPromptRequest& told = Asked().back();
  EXPECT_EQ(told.Type, mtError);
  EXPECT_EQ(told.Text.rfind("De punten zijn correct doorgestuurd, maar de kolom kon niet als doorgestuurd bewaard "
                            "worden.\n\nNiet bewaard:\n",
                            0),
            0u)
      << told.Text;
  EXPECT_NE(told.Text.find("P1"), std::string::npos) << told.Text;
  EXPECT_FALSE(told.Details.empty());
  EXPECT_TRUE(p1->Doorgestuurd()) << "kept in memory for the next save";
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(UploadPuntenTest, TwoClassesEachGetTheirPartAndTheirPeriod) {
  AddKlas(groep, 302, "3B", "3 Moderne B");
  SynchronisePupilsWithoutDialog();
  ASSERT_EQ(groep->Leden()->Count(), 12);
  MakeColumns();
  // The column reports to two periods of class 3A; class 3B has neither.
  ASSERT_EQ(p1->PeriodeBronnen()->Count(), 2);
  TBron* tweede = p1->PeriodeBronnen()->GetItems(1);
  ASSERT_EQ(tweede->BronID(), 404);
  tweede->SetBronID(402);
  tweede->Save();
  standIn->ClearRequests();

  TUploadPuntenForm form;
  form.SetToets(p1);
  form.FormShow();
  ASSERT_EQ(form.Klassen()->Count(), 2);
  EXPECT_EQ(form.LSelectVakonderdelen()->text().toStdString(),
            "Selecteer voor elk van de klassen in de groep\nhet vakonderdeel dat hoort bij \"Wiskunde\"");
  QAbstractItemModel* tree = form.TVKlasVakken()->model();
  QAbstractItemModelTester tester(tree, Fatal);
  ASSERT_EQ(tree->rowCount(), 2);
  EXPECT_EQ(Text(tree->index(0, 0)), "Klas : 3A");
  EXPECT_EQ(Text(tree->index(1, 0)), "Klas : 3B");
  EXPECT_EQ(tree->rowCount(tree->index(1, 0)), 4);
  // Both classes offer a part named after the subject: chosen already.
  EXPECT_EQ(tree->index(0, 0).data(ImageIndexRole).toInt(), uiKlasChosen);
  EXPECT_EQ(tree->index(1, 0).data(ImageIndexRole).toInt(), uiKlasChosen);
  form.TVKlasVakken()->setCurrentIndex(tree->index(0, 0, tree->index(1, 0)));
  form.ToggleVakOnderdeel();
  EXPECT_EQ(tree->index(0, 0).data(ImageIndexRole).toInt(), uiKlasChosen);
  EXPECT_EQ(tree->index(1, 0).data(ImageIndexRole).toInt(), uiKlasOpen);

  const std::string unchosen = Unchosen("3B");
  Answer(mrOK);
  form.PCUploadPunten()->setCurrentIndex(1);
  EXPECT_EQ(form.PCUploadPunten()->currentIndex(), 0);
  EXPECT_EQ(MessageTexts().back(), unchosen);
  Answer(mrOK);
  form.BUpload()->click();
  EXPECT_EQ(MessageTexts().back(), unchosen);
  EXPECT_TRUE(RPCBodies().empty());

  Choose(form, tree->index(0, 0, tree->index(1, 0)));
  form.PCUploadPunten()->setCurrentIndex(1);
  EXPECT_EQ(
      form.LPunten()->text().toStdString(),
      "Punten van \"Wiskunde\" worden doorgestuurd\nnaar vak \"Wiskunde (3A), Wiskunde (3B)\" van het Brelko-rapport");

  // Each class's periods are fetched once: 3A reports to the later of its two, 3B to none.
  int periodeFetches = 0;
  for (const auto& request : standIn->Requests())
    if (request["query"].get<std::string>().find("pl=ID") != std::string::npos) ++periodeFetches;
  EXPECT_EQ(periodeFetches, 2);
  for (int i = 0; i < form.Punten()->Length(); ++i) {
    const TPuntData* r = form.Punten()->GetItems(i);
    EXPECT_EQ(r->PeriodeID, r->LeerlingID % 2 == 1 ? 402 : -1) << r->LeerlingID;
  }
  // The grid is in name order across the classes.
  QAbstractItemModel* grid = form.SGPunten()->model();
  QAbstractItemModelTester gridTester(grid, Fatal);
  EXPECT_EQ(Text(grid->index(0, 0)), "Lotte Aerts");
  EXPECT_EQ(Text(grid->index(1, 0)), "Wout Bosmans");
  EXPECT_EQ(Text(grid->index(2, 0)), "Noor Claes");

  Answer(mrOK);
  Answer(mrOK);
  form.BUpload()->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const nlohmann::json uploads = StandInUploads(*standIn);
  ASSERT_EQ(uploads.size(), 12u);
  for (const auto& stored : uploads)
    EXPECT_EQ(stored["VakonderdeelID"], stored["LeerlingID"].get<int>() % 2 == 1 ? 501 : 505) << stored;
  EXPECT_EQ(Records("notilobron", "ExterneID", 501).size(), 1u);
  EXPECT_EQ(Records("notilobron", "ExterneID", 505).size(), 1u);

  // Shown again with the pupils by number: the parts sent to before are chosen at once.
  GNotilo()->Configuratie()->SetLeerlingSort(lsNummer);
  TUploadPuntenForm again;
  again.SetToets(p1);
  again.FormShow();
  ASSERT_TRUE(again.Klassen()->AllChosen());
  EXPECT_EQ(again.Klassen()->GetItems(0)->Chosen()->ID, 501);
  EXPECT_EQ(again.Klassen()->GetItems(1)->Chosen()->ID, 505);
  QAbstractItemModel* byNumber = again.SGPunten()->model();
  EXPECT_EQ(Text(byNumber->index(0, 0)), "Lotte Aerts");
  EXPECT_EQ(Text(byNumber->index(1, 0)), "Wout Bosmans");
  EXPECT_EQ(Text(byNumber->index(2, 0)), "Noor Claes");
  EXPECT_EQ(Text(byNumber->index(3, 0)), "Jens De Wit");
}

TEST_F(UploadPuntenTest, ASingleOfferedPartOpensOnThePoints) {
  for (const char* id : {"502", "503", "504"}) client.RESTDelete("RapportVakOnderdeel", id);
  MakeColumns();
  // Lotte's 13.5 of 20, scaled to the total's maximum, is 67.5 % of any maximum.
  for (const int64_t maximum : {1000000, 75000, 85000, 4000}) {
    SCOPED_TRACE(maximum);
    p1->SetMaximum(TFixed::FromRaw(maximum));
    prompts_->Asked.clear();
    TUploadPuntenForm form;
    form.SetToets(p1);
    form.FormShow();
    EXPECT_EQ(form.PCUploadPunten()->currentIndex(), 1);
    ASSERT_TRUE(form.Klassen()->AllChosen());
    EXPECT_EQ(form.Klassen()->GetItems(0)->Chosen()->ID, 501);
    EXPECT_EQ(form.LPunten()->text().toStdString(),
              "Punten van \"Wiskunde\" worden doorgestuurd\nnaar vak \"Wiskunde\" van het Brelko-rapport");
    EXPECT_NEAR(form.Punten()->GetItems(0)->Punt, 67.5, 1e-9);
    EXPECT_TRUE(MessageTexts().empty());
  }
}

TEST_F(UploadPuntenTest, NothingToSendClosesWithItsMessage) {
  MakeColumns();
  auto column = [](TGroep* in, TVak* vak, bool periode) {
    auto toets = std::make_unique<TBerekenToets>();
    toets->InitNew();
    TBerekenToets* raw = toets.get();
    in->Toetsen()->Add(std::move(toets));
    raw->SetGroep(in);
    raw->SetVak(vak);
    raw->SetCode("R1");
    if (periode) raw->SetRapportPeriode(std::make_unique<TRapportPeriode>());
    return raw;
  };
  TGroep* latijn = GroepNamed("3A/LAT/Latijn");
  ASSERT_NE(latijn, nullptr);
  struct Case {
    const char* name;
    TBerekenToets* toets;
    std::string message;
  };
  const Case cases[] = {
      {"no report period", column(groep, wis, false), "Geen rapport periode beschikbaar. Kan geen punten overbrengen"},
      {"no class offers parts", column(latijn, wis, true),
       "Geen vakken beschikbaar voor deze periode. Kan geen punten overbrengen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompts_->Asked.clear();
    Answer(mrOK);
    TUploadPuntenForm form;
    form.SetToets(c.toets);
    form.FormShow();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  // Shown by its show routine, the dialog closes by itself with false.
  Answer(mrOK);
  EXPECT_FALSE(UploadPunten(cases[0].toets));
  EXPECT_EQ(MessageTexts().back(), cases[0].message);
}

// A failed logon or read while the dialog prepares is told as a failed save
// is, the dialog closes, nothing is read without a logon and nothing is ever sent.
TEST_F(UploadPuntenTest, APreparationThatFailsIsToldClosesTheDialogAndNothingIsEverSent) {
  MakeColumns();
  const std::string logonFailed = "Kan niet aanmelden op de website:";
  const std::string notPrepared = "De punten kunnen niet voorbereid worden om door te sturen.";
  const std::string password = GEnvironment()->SyncPassword();
  struct Case {
    const char* name;
    std::function<void()> breakIt;
    std::string firstLine;
  };
  // The showing asks, in order: the API, the logon, the subject parts, then the period sources.
  const Case cases[] = {
      {"the website cannot be reached", [&] { SetStandInFaults(*standIn, "500@1"); },
       logonFailed + "\nKan de website niet contacteren."},
      {"the logon fails", [&] { SetStandInFaults(*standIn, "500@2"); }, logonFailed},
      {"the password is refused", [&] { GEnvironment()->SetSyncPassword("fout"); },
       logonFailed + "\nAanmeldgegevens zijn niet correct."},
      {"the subject parts cannot be read", [&] { SetStandInFaults(*standIn, "500@3"); }, notPrepared},
      {"the period sources cannot be read", [&] { SetStandInFaults(*standIn, "500@4"); }, notPrepared},
      // The column's period sources are gone from the server.
      {"no period sources",
       [&] {
         for (int i = 0; i < p1->PeriodeBronnen()->Count(); ++i)
           client.RESTDelete("notilobron", p1->PeriodeBronnen()->GetItems(i)->OID().AsString());
         p1->PeriodeBronnen()->Clear();
       },
       notPrepared + "\nGeen periodes bij deze toets gevonden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUploadPuntenForm form;
    form.SetToets(p1);
    standIn->ClearRequests();
    c.breakIt();
    prompts_->Asked.clear();
    Answer(mrOK);
    EXPECT_TRUE(Guard([&] { form.FormShow(); })) << "the dialog tells the failure itself";
    SetStandInFaults(*standIn, "");
    GEnvironment()->SetSyncPassword(password);
    ASSERT_EQ(Asked().size(), 1u);
    testing::ExpectFailureBox(Asked()[0], c.firstLine, "Rapportpunten van kolom P1");
    if (c.firstLine.rfind(logonFailed, 0) == 0) {
      for (const auto& request : standIn->Requests())
        EXPECT_EQ(request["path"].get<std::string>().find("/REST/"), std::string::npos)
            << "nothing is read without a logon: " << request["path"];
    }
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.BUpload()->isEnabled());
    // Even a press that reaches the button asks nothing, sends nothing and marks nothing.
    form.BUploadClick();
    EXPECT_TRUE(RPCBodies().empty());
    EXPECT_FALSE(p1->Doorgestuurd());
    EXPECT_FALSE(SentOnServer());
  }
}

// A column whose link with its report period never reached the server (its
// making failed at the link, and the teacher closed without saving) names
// what makes the link again; once the report-period columns are made again,
// the upload prepares as for any column.
TEST_F(UploadPuntenTest, AColumnWithoutItsPeriodLinkNamesWhatRepairsItAndTheRepairLetsTheUploadThrough) {
  MakeColumns();
  for (int i = 0; i < p1->PeriodeBronnen()->Count(); ++i)
    client.RESTDelete("notilobron", p1->PeriodeBronnen()->GetItems(i)->OID().AsString());
  Reopen();
  groep = GroepNamed("3 Moderne A");
  ASSERT_NE(groep, nullptr);
  wis = groep->Vakken()->FindByCode("WIS");
  auto findP1 = [&] {
    for (int i = 0; i < groep->Toetsen()->Count(); ++i)
      if (groep->Toetsen()->GetItems(i)->Code() == "P1")
        return dynamic_cast<TBerekenToets*>(groep->Toetsen()->GetItems(i));
    return static_cast<TBerekenToets*>(nullptr);
  };
  p1 = findP1();
  ASSERT_NE(p1, nullptr);
  ASSERT_TRUE(p1->HasRapportPeriode()) << "the column's own row keeps its period";
  ASSERT_EQ(p1->PeriodeBronnen()->Count(), 0);
  {
    TUploadPuntenForm form;
    form.SetToets(p1);
    Answer(mrOK);
    EXPECT_TRUE(Guard([&] { form.FormShow(); }));
    ASSERT_EQ(Asked().size(), 1u);
    testing::ExpectFailureBox(Asked()[0],
                              "De punten kunnen niet voorbereid worden om door te sturen.\n" + std::string(sGeenPeriodes),
                              "Rapportpunten van kolom P1");
    EXPECT_NE(Asked()[0].Text.find("\"Kolommen voor rapportpunten\""), std::string::npos);
    EXPECT_FALSE(form.BUpload()->isEnabled());
  }
  // What the report-period columns dialog does: the unfinished column gets its link.
  AddRapportKolommen(groep, wis);
  ASSERT_EQ(p1, findP1()) << "no second column is made";
  prompts_->Asked.clear();
  TUploadPuntenForm form;
  form.SetToets(p1);
  form.FormShow();
  EXPECT_TRUE(MessageTexts().empty());
  EXPECT_TRUE(form.BUpload()->isEnabled());
  EXPECT_EQ(form.Punten()->Length(), groep->Leden()->Count());
  for (int i = 0; i < form.Punten()->Length(); ++i)
    EXPECT_EQ(form.Punten()->GetItems(i)->PeriodeID, p1->PeriodeBronnen()->GetItems(0)->BronID());
}

// The subject parts of the column are read before the dialog shows; a read
// that fails is told in Dutch, the server's text behind the details, and no
// dialog opens.
TEST_F(UploadPuntenTest, AFailedFirstReadOfTheColumnsSubjectPartsIsToldAndNoDialogOpens) {
  MakeColumns();
  ASSERT_EQ(p1->VakOnderdeelBronnen()->Count(), 0);
  standIn->ClearRequests();
  SetStandInFaults(*standIn, "500@1");
  Answer(mrOK);
  bool uploaded = true;
  EXPECT_TRUE(Guard([&] { uploaded = UploadPunten(p1); })) << "the read's failure is told by the show routine";
  SetStandInFaults(*standIn, "");
  EXPECT_FALSE(uploaded);
  ASSERT_EQ(Asked().size(), 1u);
  const TPromptRequest& box = Asked()[0];
  EXPECT_EQ(box.Type, mtError);
  EXPECT_EQ(box.Text,
            "De punten kunnen niet voorbereid worden om door te sturen.\nDe server meldde een fout (500).\n\n"
            "Niet gelezen:\nRapport vakonderdelen van kolom P1");
  EXPECT_NE(box.Details.find("500"), std::string::npos) << box.Details;
  ASSERT_EQ(standIn->Requests().size(), 1u);
  EXPECT_EQ(standIn->Requests()[0]["method"], "GET");
  EXPECT_TRUE(RPCBodies().empty());
  EXPECT_FALSE(p1->Doorgestuurd());
}

TEST_F(UploadPuntenTest, APupilWhoseClassIsUnknownStopsTheUploadBeforeAnythingIsSent) {
  MakeColumns();
  TUploadPuntenForm form;
  form.SetToets(p1);
  form.FormShow();
  Choose(form, form.TVKlasVakken()->model()->index(0, 0));
  groep->Leden()->GetItems(2)->SetKL_ID(999);
  Answer(mrOK);
  Answer(mrOK);
  form.BUpload()->click();
  EXPECT_EQ(Asked().back().Caption, "Fout");
  EXPECT_EQ(Asked().back().Text, "Kan de klas van leerling Engels niet terugvinden: 3A (ID: 999)");
  EXPECT_TRUE(StandInUploads(*standIn).empty());
  EXPECT_TRUE(Records("notilobron", "ExterneID", 501).empty()) << "no source is added before the check";
  EXPECT_FALSE(p1->Doorgestuurd());
  EXPECT_NE(form.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace notilo
