// The SQL console on a temporary SQLite file: query detection, the result
// grid, the export, and the open transaction when the window closes.
#include <QAction>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "base/safefile.h"
#include "opf/tipersistence.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/frmsql.h"

namespace notilo {
namespace {

using testing::UiTest;

// The test's connection name, made the layer's default so the console opens on this file.
constexpr const char* kConnection = "sqlconsoletest";

class SQLConsoleTest : public UiTest {
protected:
  // The null-object layer is made default and its default connection swapped to the test file, the
  // previous name saved for TearDown; the second row's remark holds a quote, a semicolon and a
  // newline for the export checks.
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    file_ = dir_.filePath("local.db").toStdString();
    TtiOPFManager& manager = GTIOPFManager();
    manager.SetDefaultPersistenceLayerName(TtiOPFManager::NullObjectLayerName);
    layer_ = manager.PersistenceLayers().DefaultPersistenceLayer();
    previousDefault_ = layer_->DefaultDBConnectionName();
    layer_->SetDefaultDBConnectionName(kConnection);
    manager.ConnectDatabase(kConnection, file_, "", "");
    Db().ExecSQL(
        "create table leerling (id integer primary key, naam varchar(30), code char(3), opmerking text);"
        "insert into leerling values (1, 'Peeters', 'A1', null);"
        "insert into leerling values (2, 'Janssens', 'B2', 'zegt \"hallo\"; en\ngaat');");
  }

  // The form goes first so its open transaction ends and its connection is released before the
  // database is disconnected.
  void TearDown() override {
    form_.reset();
    GTIOPFManager().DisconnectDatabase(kConnection);
    layer_->SetDefaultDBConnectionName(previousDefault_);
    UiTest::TearDown();
  }

  // The test's own connection to the file: it sees only committed data.
  TtiDatabase& Db() { return *layer_->DBConnectionPools().Find(kConnection); }
  // Reads through the test's connection; at() throws when the id has no row, so a missing row
  // fails loudly.
  std::string NaamInFile(int id) {
    return Db().Query("select naam from leerling where id = " + std::to_string(id)).Rows.at(0).at(0);
  }

  // Created on first use; resetting form_ makes the next call open a fresh window, which is how
  // looping cases start over.
  TSQLForm& Form() {
    if (!form_) form_ = std::make_unique<TSQLForm>();
    return *form_;
  }
  // Actions are found by object name among the form's children.
  QAction* Action(const char* name) { return Form().findChild<QAction*>(name); }
  // Fills the statement field and triggers the same execute action as the toolbar.
  void Execute(const std::string& sql) {
    Form().MSQL()->setPlainText(QString::fromStdString(sql));
    Action("TBExecute")->trigger();
  }
  // One header text per grid column, in column order.
  QStringList Titles() {
    QStringList titles;
    for (int c = 0; c < Form().SGResult()->columnCount(); ++c)
      titles << Form().SGResult()->horizontalHeaderItem(c)->text();
    return titles;
  }

  QTemporaryDir dir_;
  std::string file_;
  TtiPersistenceLayer* layer_ = nullptr;
  std::string previousDefault_;
  std::unique_ptr<TSQLForm> form_;
};

// A statement counts as a query whenever "select" or "returning" appears anywhere, in any case,
// even inside a string literal: "set naam = 'Selectie'" is a query.
TEST(SQLConsoleRules, QueryDetectionLooksForSelectOrReturningAnywhere) {
  const std::pair<const char*, bool> cases[] = {
      {"select * from leerling", true},
      {"SELECT naam FROM leerling", true},
      {"update leerling set naam = (select max(naam) from leerling)", true},
      {"insert into leerling (naam) values ('x') Returning id", true},
      {"update leerling set naam = 'Selectie'", true},
      {"update leerling set naam = 'x'", false},
      {"delete from leerling", false},
      {"create table t (a integer)", false},
  };
  for (const auto& [sql, query] : cases) EXPECT_EQ(TSQLForm::IsQuery(sql), query) << sql;
}

TEST(SQLConsoleRules, ColumnWidthIsEightPixelsPerCharacterUpTo200) {
  // A size of 0 gives the default 40; otherwise 8 pixels per character up to 200: 5 gives 40, 24
  // gives 192, and 25, 30 or 100000 give 200.
  const std::pair<int, int> cases[] = {{30, 200}, {0, 40}, {5, 40}, {10, 80}, {24, 192}, {25, 200}, {100000, 200}};
  for (const auto& [size, width] : cases) EXPECT_EQ(TSQLForm::ColumnWidth(size), width) << size;
}

TEST(SQLConsoleRules, ExportCellsAreQuotedOnlyWhenTheyMustBe) {
  // A cell is quoted only when it holds a semicolon, a quote, a newline or a carriage return, with
  // inner quotes doubled; a comma is left alone because the separator is a semicolon.
  const std::pair<const char*, const char*> cases[] = {
      {"gewoon", "gewoon"},
      {"", ""},
      {"a;b", "\"a;b\""},
      {"zegt \"hallo\"", "\"zegt \"\"hallo\"\"\""},
      {"twee\nregels", "\"twee\nregels\""},
      {"cr\rlf", "\"cr\rlf\""},
      {"met, komma", "met, komma"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TSQLForm::CsvCell(in), out) << in;
}

// Without an open transaction, done(Rejected) closes without asking.
TEST_F(SQLConsoleTest, WindowShowsTheSQLPageWithItsCommands) {
  Form().show();
  EXPECT_EQ(Form().windowTitle(), "Execute SQL");
  EXPECT_EQ(Form().objectName(), "SQLForm");
  EXPECT_EQ(Form().PageControl()->currentWidget(), Form().MSQL());
  EXPECT_EQ(Form().PageControl()->tabText(0), "SQL");
  EXPECT_EQ(Form().PageControl()->tabText(1), "Resultaat");
  EXPECT_EQ(Action("TBExecute")->toolTip(), "Execute SQL");
  EXPECT_EQ(Action("TBCommit")->text(), "Commit");
  EXPECT_EQ(Action("TBCommit")->toolTip(), "Commit transaction");
  EXPECT_EQ(Action("TBRollback")->toolTip(), "Roll back  transaction");
  EXPECT_EQ(Action("TBExport")->text(), "Export");
  EXPECT_EQ(Form().findChild<QPushButton*>("CloseButton")->text(), "&Sluiten");
  EXPECT_FALSE(Form().InTransaction());
  Form().done(QDialog::Rejected);
}

// The teacher types at once; running nothing says so and starts no transaction.
TEST_F(SQLConsoleTest, TheStatementFieldHasTheFocusAndAnEmptyStatementIsToldSo) {
  Form().show();
  // The focus widget is only meaningful once the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form()));
  EXPECT_EQ(Form().focusWidget(), Form().MSQL());
  // Empty and whitespace-only statements both just say so, not as an error, and start no
  // transaction; one prompt each, two in all.
  for (const char* empty : {"", "  \n\t "}) {
    SCOPED_TRACE(empty);
    Answer(mrOK);
    Execute(empty);
    ASSERT_FALSE(Asked().empty());
    EXPECT_EQ(Asked().back().Text, "Er is geen SQL-opdracht om uit te voeren.");
    EXPECT_NE(Asked().back().Type, mtError);
    EXPECT_FALSE(Form().InTransaction());
  }
  EXPECT_EQ(Asked().size(), 2u);
  Form().done(QDialog::Rejected);
}

// The update touches both rows; the test's own connection still reads the old name until the
// console commits.
TEST_F(SQLConsoleTest, AStatementReportsTheRowsAffectedInsideTheTransaction) {
  Answer(mrOK);
  Execute("update leerling set naam = 'Nieuw'");
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"2 rows affected."});
  EXPECT_TRUE(Form().InTransaction());
  EXPECT_EQ(Form().PageControl()->currentWidget(), Form().MSQL());
  EXPECT_EQ(NaamInFile(1), "Peeters") << "not committed yet";
  Action("TBCommit")->trigger();
  EXPECT_FALSE(Form().InTransaction());
  EXPECT_EQ(NaamInFile(1), "Nieuw");
}

TEST_F(SQLConsoleTest, RollBackUndoesTheStatements) {
  Answer(mrOK);
  Execute("delete from leerling where id = 1");
  Action("TBRollback")->trigger();
  EXPECT_FALSE(Form().InTransaction());
  // After rollback the deleted row is back: two rows.
  EXPECT_EQ(Db().Query("select count(*) from leerling").Rows[0][0], "2");
}

TEST_F(SQLConsoleTest, AQueryFillsTheGridWithTitlesWidthsAndExactRows) {
  // 23 more rows make 25, more than a multiple of ten, to check that the grid holds exactly the
  // rows read.
  for (int id = 3; id <= 25; ++id)
    Db().ExecSQL("insert into leerling (id, naam, code) values (" + std::to_string(id) + ", 'L" + std::to_string(id) +
                 "', 'C')");
  Execute("select id, naam, code, opmerking, id * 2 as dubbel from leerling order by id");
  EXPECT_TRUE(MessageTexts().empty());
  QTableWidget* grid = Form().SGResult();
  EXPECT_EQ(Form().PageControl()->currentWidget(), grid);
  EXPECT_EQ(Titles(), (QStringList{"id", "naam", "code", "opmerking", "dubbel"}));
  // Widths follow the declared size: integer has none (40), varchar(30) caps at 200, char(3) gives
  // 3 times 8, and text and expressions have no size.
  EXPECT_EQ(grid->columnWidth(0), 40) << "integer: no size";
  EXPECT_EQ(grid->columnWidth(1), 200) << "varchar(30)";
  EXPECT_EQ(grid->columnWidth(2), 24) << "char(3)";
  EXPECT_EQ(grid->columnWidth(3), 40) << "text without size";
  EXPECT_EQ(grid->columnWidth(4), 40) << "expression";
  ASSERT_EQ(grid->rowCount(), 25) << "exactly the rows read, not a multiple of 10";
  EXPECT_EQ(grid->item(0, 1)->text(), "Peeters");
  // NULL shows as empty text.
  EXPECT_EQ(grid->item(0, 3)->text(), "") << "NULL";
  EXPECT_EQ(grid->item(24, 0)->text(), "25");
  EXPECT_EQ(grid->item(24, 4)->text(), "50");
  EXPECT_FALSE(grid->verticalHeader()->isHidden()) << "the rows are numbered";

  // A second query replaces the columns and rows.
  Execute("select code from leerling where id = 2");
  EXPECT_EQ(Titles(), QStringList{"code"});
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(grid->item(0, 0)->text(), "B2");
}

TEST_F(SQLConsoleTest, AnUpdateWithASubSelectRunsAsAQuery) {
  // The sub-select makes the update run as a query: no rows-affected message, the result page
  // shown, yet the change is in the transaction and reaches the file on commit.
  Execute("UPDATE leerling SET naam = (SELECT 'X')");
  EXPECT_TRUE(MessageTexts().empty()) << "no rows-affected message for a query";
  EXPECT_EQ(Form().PageControl()->currentWidget(), Form().SGResult());
  EXPECT_TRUE(Form().InTransaction());
  Action("TBCommit")->trigger();
  EXPECT_EQ(NaamInFile(2), "X");
}

TEST_F(SQLConsoleTest, ExportWritesTitlesAndQuotedCells) {
  Execute("select id, naam, opmerking from leerling order by id");
  const std::string target = dir_.filePath("uit.csv").toStdString();
  // The queued answer picks target as the file in the save dialog.
  Answer(mrOK, target);
  Action("TBExport")->trigger();
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_EQ(Asked()[0].Kind, TPromptKind::SaveFile);
  EXPECT_EQ(Asked()[0].Filter, "CSV files|*.csv|Text files|*.txt|All files|*.*");
  EXPECT_EQ(Asked()[0].DefaultExt, ".csv");
  std::string content;
  ASSERT_TRUE(ReadWholeFile(target, content));
  // Lines end in "\r\n", cells are joined by semicolons, NULL is empty, and the remark is quoted
  // by the CsvCell rules.
  EXPECT_EQ(content,
            "id;naam;opmerking\r\n"
            "1;Peeters;\r\n"
            "2;Janssens;\"zegt \"\"hallo\"\"; en\ngaat\"\r\n");

  // Cancelling the save dialog leaves the file alone.
  Execute("select 1 as een");
  Answer(mrCancel);
  Action("TBExport")->trigger();
  ASSERT_TRUE(ReadWholeFile(target, content));
  // The cancelled export left the earlier file as it was.
  EXPECT_EQ(content.substr(0, 3), "id;");
}

TEST_F(SQLConsoleTest, AQueryWithoutRowsLeavesOnlyTheTitleRowAndExportsIt) {
  Execute("select id, naam from leerling where id < 0");
  EXPECT_EQ(Form().SGResult()->rowCount(), 0);
  EXPECT_EQ(Titles(), (QStringList{"id", "naam"}));
  const std::string target = dir_.filePath("leeg.csv").toStdString();
  Answer(mrOK, target);
  Action("TBExport")->trigger();
  std::string content;
  ASSERT_TRUE(ReadWholeFile(target, content));
  // A query without rows still exports its title line.
  EXPECT_EQ(content, "id;naam\r\n");
}

TEST_F(SQLConsoleTest, ExportBeforeAnyQueryAsksNothing) {
  // Without a query there is nothing to export, so nothing is asked.
  Action("TBExport")->trigger();
  EXPECT_TRUE(Asked().empty());
}

TEST_F(SQLConsoleTest, AFailingStatementIsShownAndKeepsTheTransaction) {
  Answer(mrOK);
  Execute("update leerling set naam = 'Y' where id = 1");
  Answer(mrOK);
  Execute("update ontbreekt set x = 1");
  ASSERT_EQ(Asked().size(), 2u);
  EXPECT_EQ(Asked()[1].Type, mtError);
  // The error starts with the fixed Dutch text followed by the database's own text, which names
  // the missing table.
  EXPECT_EQ(Asked()[1].Text.rfind("De SQL-opdracht kon niet uitgevoerd worden: ", 0), 0u) << Asked()[1].Text;
  EXPECT_NE(Asked()[1].Text.find("ontbreekt"), std::string::npos) << Asked()[1].Text;
  EXPECT_TRUE(Form().InTransaction());
  // The failed statement left the transaction open, so the earlier update is still committed here.
  Action("TBCommit")->trigger();
  EXPECT_EQ(NaamInFile(1), "Y");
}

TEST_F(SQLConsoleTest, ClosingWithAnOpenTransactionAsksWhatToDo) {
  struct Case {
    TModalResult answer;
    bool closed;
    const char* naamInFile;
  } cases[] = {
      {mrCancel, false, "Peeters"},
      {mrYes, true, "Anders"},
      {mrNo, true, "Peeters"},
      {mrClose, false, "Peeters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    form_.reset();
    prompts_->Asked.clear();
    // The name is restored through the test's connection before each case, as mrYes committed
    // "Anders" in the case before.
    Db().ExecSQL("update leerling set naam = 'Peeters' where id = 1");
    Form().show();
    Answer(mrOK);
    Execute("update leerling set naam = 'Anders' where id = 1");
    Answer(c.answer);
    Form().close();
    // Two prompts: the rows-affected message, then the closing question.
    ASSERT_EQ(Asked().size(), 2u);
    const TPromptRequest& question = Asked()[1];
    EXPECT_EQ(question.Caption, "Transaction still active");
    EXPECT_EQ(question.Text, "The transaction is still active.\r\nYou will lose any changes you made.\r\nClose anyway ?");
    EXPECT_EQ(question.Type, mtWarning);
    ASSERT_EQ(question.Buttons.size(), 3u);
    EXPECT_EQ(question.Buttons[0].Result, mrCancel);
    EXPECT_EQ(question.Buttons[0].Caption, "Do not close window");
    EXPECT_EQ(question.Buttons[1].Result, mrYes);
    EXPECT_EQ(question.Buttons[1].Caption, "Close window, commit changes");
    EXPECT_EQ(question.Buttons[2].Result, mrNo);
    EXPECT_EQ(question.Buttons[2].Caption, "Close window, lose changes");
    EXPECT_EQ(Form().isVisible(), !c.closed);
    EXPECT_EQ(Form().InTransaction(), !c.closed);
    EXPECT_EQ(NaamInFile(1), c.naamInFile);
    // After rolling back, closing asks nothing more.
    if (!c.closed) {
      Action("TBRollback")->trigger();
      Form().close();
      EXPECT_FALSE(Form().isVisible());
    }
  }
}

TEST_F(SQLConsoleTest, EscapeAndTheCloseButtonAskTooAndWithoutTransactionNothingIsAsked) {
  Form().show();
  // Without a transaction, Escape closes silently.
  QTest::keyClick(&Form(), Qt::Key_Escape);
  EXPECT_FALSE(Form().isVisible());
  EXPECT_TRUE(Asked().empty());

  form_.reset();
  Form().show();
  Answer(mrOK);
  Execute("delete from leerling");
  Answer(mrCancel);
  QTest::keyClick(&Form(), Qt::Key_Escape);
  EXPECT_TRUE(Form().isVisible());
  Answer(mrNo);
  Form().findChild<QPushButton*>("CloseButton")->click();
  EXPECT_FALSE(Form().isVisible());
  // Three prompts: the rows-affected message and two closing questions; mrNo rolled the delete
  // back, so both rows remain.
  EXPECT_EQ(Asked().size(), 3u);
  EXPECT_EQ(Db().Query("select count(*) from leerling").Rows[0][0], "2");
}

TEST_F(SQLConsoleTest, DestroyingTheWindowRollsBackWhatWasNotCommitted) {
  Answer(mrOK);
  Execute("delete from leerling");
  // Destroying the form rolls back the delete.
  form_.reset();
  EXPECT_EQ(Db().Query("select count(*) from leerling").Rows[0][0], "2");
  // The file is free again for writing.
  Db().ExecSQL("delete from leerling where id = 2");
  EXPECT_EQ(Db().Query("select count(*) from leerling").Rows[0][0], "1");
}

TEST_F(SQLConsoleTest, WithoutADefaultConnectionTheWindowRefusesToOpen) {
  layer_->SetDefaultDBConnectionName("ontbreekt");
  // Constructing the console throws when the default connection name is unknown.
  EXPECT_THROW(TSQLForm form, EtiOPFDBException);
  layer_->SetDefaultDBConnectionName(kConnection);
}

}  // namespace
}  // namespace notilo
