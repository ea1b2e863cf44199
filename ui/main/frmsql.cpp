#include "ui/main/frmsql.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "base/format.h"
#include "base/safefile.h"
#include "core/mdlnotilo.h"
#include "core/notilodatabank.h"
#include "local/localdb.h"
#include "local/localrows.h"
#include "local/localschema.h"
#include "opf/tipersistence.h"
#include "ui/common/guard.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"
#include "ui/main/frmmain.h"

namespace notilo {

namespace {

// The database file behind the default persistence layer's default connection.
std::string DefaultDatabaseFile() {
  // Throws rather than returning an empty path, so the console never opens a connection without a
  // file name.
  TtiPersistenceLayer* layer = GTIOPFManager().PersistenceLayers().DefaultPersistenceLayer();
  if (layer == nullptr) throw EtiOPFDBException("No default persistence layer is set");
  const std::string& name = layer->DefaultDBConnectionName();
  // Find gives null when no pool is registered under the name; that case becomes the exception
  // below.
  TtiDatabase* database = layer->DBConnectionPools().Find(name);
  if (database == nullptr)
    throw EtiOPFDBException(Format("The default persistence layer has no database connection \"%s\"", name.c_str()));
  return database->DatabaseName();
}

// Why the path no longer names the gradebook file the program holds open, as
// a save says it; empty while it does, or when the program holds no such file.
std::string OpenFileChange(const std::string& file) {
  // Compares the path text exactly: only when the store's FileName equals the console's file is
  // its change reported.
  TLocalStore* store = GLocalStore();
  if (store == nullptr || store->FileName() != file) return std::string();
  return store->DB().FileChange();
}

// SQLite's question before the console's connection commits: nonzero turns it
// into a rollback, so nothing goes into a file that took the open one's place.
int BeforeConsoleCommit(void* file) noexcept {
  // Runs inside SQLite as a C callback marked noexcept, so any exception from the store lookup
  // must stop here, since one escaping would call std::terminate. On an exception it answers 1, so
  // a commit whose file could not be checked is rolled back.
  try {
    return OpenFileChange(*static_cast<const std::string*>(file)).empty() ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

QString UniqueConnectionName() {
  // Shared by every form: the atomic increment gives each console its own name (TSQLForm-1,
  // TSQLForm-2, ...) in QSqlDatabase's process-wide registry, so two consoles never share or
  // remove each other's connection.
  static std::atomic<int> counter{0};
  return QStringLiteral("TSQLForm-%1").arg(++counter);
}

template <class T>
T* HandleAs(const QVariant& handle, const char* typeName) {
  // The driver handle is a QVariant holding a raw pointer; the type name is checked before the
  // cast, so an invalid variant or a handle of another type yields null.
  if (!handle.isValid() || std::strcmp(handle.typeName(), typeName) != 0) return nullptr;
  return *static_cast<T* const*>(handle.constData());
}

// The size the column was declared with ("varchar(30)" gives 30); 0 for
// columns without a text type or without a size, and for expressions.
int FieldSize(const QSqlQuery& query, int column) {
  // Reads the declared type straight from the SQLite statement behind the query; with no result or
  // a non-SQLite handle it gives 0.
  const QSqlResult* result = query.result();
  sqlite3_stmt* stmt = result != nullptr ? HandleAs<sqlite3_stmt>(result->handle(), "sqlite3_stmt*") : nullptr;
  if (stmt == nullptr) return 0;
  const char* declared = sqlite3_column_decltype(stmt, column);
  if (declared == nullptr) return 0;
  std::string type(declared);
  // Lowered so that "VARCHAR(30)" and "varchar(30)" are treated alike.
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool text = type.find("char") != std::string::npos || type.find("text") != std::string::npos ||
                    type.find("clob") != std::string::npos;
  const size_t open = type.find('(');
  if (!text || open == std::string::npos) return 0;
  int size = 0;
  // Reads only the digits right after the parenthesis: "nvarchar(12)" gives 12, "decimal(10,2)" is
  // no text type and gives 0. The min stops a long digit run at 1000000 before int can overflow.
  for (size_t i = open + 1; i < type.size() && std::isdigit(static_cast<unsigned char>(type[i])); ++i)
    size = std::min(size * 10 + (type[i] - '0'), 1000000);
  return size;
}

// Case-insensitive, as SQLite compares identifiers; a null name, which the authorizer passes for
// arguments an action lacks, never matches.
bool SameName(const char* name, const char* wanted) { return name != nullptr && sqlite3_stricmp(name, wanted) == 0; }

// What the console may not do, as the teacher reads it; empty when it may.
std::string Refusal(int action, const char* arg1, const char* arg2) {
  // Gets the authorizer's action code and its first two arguments; for INSERT, UPDATE and DELETE,
  // arg1 is the table and arg2 the column, which is null except for UPDATE.
  switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return "De SQL-console mag de tabellen van het notiloje niet wijzigen.";
    case SQLITE_PRAGMA:
      // Reading a setting is fine; setting one (foreign keys off, another journal) is not.
      return arg2 != nullptr ? "De SQL-console mag de instellingen van het notiloje-bestand niet wijzigen." : "";
    // Writes fall through to the table checks below; every other action code not listed above is
    // allowed.
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      break;
    default:
      return "";
  }
  // The program's own bookkeeping: without it the file cannot be opened, or
  // opens as another gradebook.
  if (SameName(arg1, "schema_version"))
    return "De SQL-console mag de bestandsversie (tabel \"schema_version\") niet wijzigen.";
  if (SameName(arg1, "id_sequence"))
    return "De SQL-console mag de teller voor nieuwe gegevens (tabel \"id_sequence\") niet wijzigen.";
  // Tables other than the three named ones accept any insert, update or delete.
  if (!SameName(arg1, "notilo")) return "";
  if (action == SQLITE_DELETE) return "De SQL-console mag de rij van het notiloje zelf (tabel \"notilo\") niet verwijderen.";
  if (action == SQLITE_INSERT) return "De SQL-console mag geen tweede rij aan de tabel \"notilo\" toevoegen.";
  // Only UPDATE reaches this point with a column in arg2; the rowid aliases are listed so that
  // renumbering the row through them is refused like changing ID.
  for (const char* column : {"ID", "Naam", "Schooljaar", "rowid", "_rowid_", "oid"})
    if (SameName(arg2, column))
      return "De SQL-console mag de ID, de naam en het schooljaar van het notiloje (tabel \"notilo\") niet wijzigen.";
  return "";
}

// What SQLite said of the failure, as it said it: the text behind the Dutch sentence.
std::string SQLiteText(const QSqlError& error) {
  // Qt may report a failure with no database text or with "not an error"; the driver text is taken
  // instead then.
  const std::string text = error.databaseText().toStdString();
  return text.empty() || text == "not an error" ? error.driverText().toStdString() : text;
}

[[noreturn]] void RaiseDBError(const char* what, const QSqlError& error) {
  const std::string text = SQLiteText(error);
  // The message is the Dutch sentence followed by a colon and SQLite's text, or by a full stop
  // when SQLite gave none; the raw text goes along as the exception's second argument.
  throw EtiOPFDBException(text.empty() ? std::string(what) + "." : std::string(what) + ": " + text, text);
}

// The text SQLite gives a statement that sets an ID outside the range the
// program hands out (the opening refuses a file with one).
constexpr char kIDOutOfRange[] = "ID buiten bereik";

// Refuses, on this connection only, every row written with an ID outside the
// range the program hands out; the file itself gets no trigger.
void GuardIDs(QSqlDatabase& db) {
  // Creates two TEMP triggers per table in kLocalIDTables, one for INSERT and one for UPDATE. They
  // live in the connection's temp schema and go away with it. Each fires after the write and
  // aborts the statement with kIDOutOfRange when the new ID is null, not an integer, below 1 or
  // above kLocalMaxID.
  for (const char* table : kLocalIDTables)
    for (const char* event : {"INSERT", "UPDATE"}) {
      const std::string sql = Format(
          "CREATE TEMP TRIGGER IF NOT EXISTS \"notilo_id_%s_%s\" AFTER %s ON main.\"%s\" "
          "WHEN NEW.ID IS NULL OR typeof(NEW.ID) <> 'integer' OR NEW.ID < 1 OR NEW.ID > %lld "
          "BEGIN SELECT RAISE(ABORT, '%s'); END",
          event, table, event, table, static_cast<long long>(kLocalMaxID), kIDOutOfRange);
      QSqlQuery(db).exec(QString::fromStdString(sql));
    }
}

// More than one statement in the text: the rest would silently not run.
bool HoldsSeveralStatements(sqlite3* handle, const QString& sql) {
  // Prepares the first statement only to learn where it ends (tail), then prepares the rest.
  // "SELECT 1; -- note" leaves no second statement and counts as one; "SELECT 1; SELECT 2", or a
  // rest that fails to prepare, counts as several.
  const QByteArray text = sql.toUtf8();
  const char* tail = nullptr;
  sqlite3_stmt* first = nullptr;
  // A first statement that fails to prepare counts as one, so exec reports it with its own error.
  if (sqlite3_prepare_v2(handle, text.constData(), static_cast<int>(text.size()), &first, &tail) != SQLITE_OK ||
      tail == nullptr) {
    sqlite3_finalize(first);
    return false;
  }
  sqlite3_finalize(first);
  sqlite3_stmt* second = nullptr;
  const int rc = sqlite3_prepare_v2(handle, tail, -1, &second, nullptr);
  const bool several = rc != SQLITE_OK || second != nullptr;
  sqlite3_finalize(second);
  return several;
}

// A NULL value shows as an empty cell and exports as an empty field.
QString CellText(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

}  // namespace

// Sets up the connection before any widget, so a missing or changed file throws before the dialog
// is built.
TSQLForm::TSQLForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SQLForm");
  setWindowTitle("Execute SQL");
  resize(640, 480);

  // Checked before opening, so nothing is opened on a path that already names another file.
  file_ = DefaultDatabaseFile();
  if (const std::string change = OpenFileChange(file_); !change.empty())
    throw EtiOPFDBException(change + " De SQL-console wordt niet geopend.");
  connectionName_ = UniqueConnectionName();
  {
    // The inner block lets the local QSqlDatabase copy go out of scope after setup, so only the
    // registry holds the connection when the destructor removes it.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connectionName_);
    // Opened as it stands, never made: a file gone since is not made anew.
    db.setDatabaseName(QString::fromStdString(LocalFileURI(file_, "mode=rw")));
    db.setConnectOptions("QSQLITE_OPEN_URI");
    const bool opened = db.open();
    // Checked again after the open, since the file may have been replaced between the first check
    // and the open.
    const std::string change = OpenFileChange(file_);
    if (!opened || !change.empty()) {
      const std::string error = db.lastError().text().toStdString();
      db.close();
      // The local copy is dropped before removeDatabase, which otherwise warns that the connection
      // is still in use.
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(connectionName_);
      if (!change.empty()) throw EtiOPFDBException(change + " De SQL-console wordt niet geopend.");
      throw EtiOPFDBException("Het notiloje-bestand kon niet geopend worden: " + error, error);
    }
    // As strict as the program's own connection: a row removed takes the
    // rows that refer to it along, and none can point at nothing.
    QSqlQuery(db).exec("PRAGMA foreign_keys=ON");
    // Must run before the authorizer below is installed: Refusal denies
    // SQLITE_CREATE_TEMP_TRIGGER, so the triggers could not be created afterwards.
    GuardIDs(db);
    if (sqlite3* handle = HandleAs<sqlite3>(db.driver()->handle(), "sqlite3*")) {
      // check_ and file_ are passed by address, so the hooks see this form's current state; they
      // stay valid until the destructor closes the connection.
      sqlite3_set_authorizer(handle, &TSQLForm::CheckStatement, &check_);
      sqlite3_commit_hook(handle, &BeforeConsoleCommit, &file_);
    }
  }

  auto* toolBar = new QToolBar(this);
  toolBar->setObjectName("ToolBar1");
  // Each action's handler runs inside Guard, and its tool button gets the action's object name.
  auto addButton = [&](const char* name, const char* icon, const QString& caption, const QString& hint,
                       bool showCaption, void (TSQLForm::*handler)()) {
    auto* action = new QAction(NotiloIcon(icon), caption, this);
    action->setObjectName(name);
    action->setToolTip(hint);
    connect(action, &QAction::triggered, this, [this, handler] { Guard([&] { (this->*handler)(); }); });
    toolBar->addAction(action);
    if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action))) {
      button->setObjectName(name);
      button->setToolButtonStyle(showCaption ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    }
    return action;
  };
  QAction* execute =
      addButton("TBExecute", "execute", "Execute SQL", "Execute SQL", false, &TSQLForm::TBExecuteClick);
  execute->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  addButton("TBCommit", "commit", "Commit", "Commit transaction", true, &TSQLForm::TBCommitClick);
  addButton("TBRollback", "rollback", "Roll back  transaction", "Roll back  transaction", false,
            &TSQLForm::TBRollbackClick);
  toolBar->addSeparator();
  addButton("TBExport", "export", "Export", "Export", true, &TSQLForm::TBExportClick);

  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  memo_ = new QPlainTextEdit(pages_);
  memo_->setObjectName("MSQL");
  memo_->setTabChangesFocus(true);
  pages_->addTab(memo_, "SQL");
  grid_ = new QTableWidget(pages_);
  grid_->setObjectName("SGResult");
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->horizontalHeader()->setMinimumSectionSize(1);
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  pages_->addTab(grid_, "Resultaat");

  auto* close = new QPushButton(NotiloIcon("close"), "&Sluiten", this);
  close->setObjectName("CloseButton");
  // Not auto-default, so it does not become the default button that Return would press.
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, [this] { Guard([this] { reject(); }); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(toolBar);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);
}

TSQLForm::~TSQLForm() {
  // Rolls back any open transaction before closing, so uncommitted console changes do not reach
  // the file; the inner block drops the QSqlDatabase copy before removeDatabase.
  Guard([this] {
    {
      QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
      if (db.isOpen() && InTransaction()) db.rollback();
      db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
  });
}

void TSQLForm::RefuseChangedFile(const char* consequence) {
  const std::string change = OpenFileChange(file_);
  // Returns quietly while the file is unchanged; callers run it before each statement and each
  // commit.
  if (change.empty()) return;
  if (InTransaction()) QSqlDatabase::database(connectionName_, false).rollback();
  throw EtiOPFDBException(change + " " + consequence);
}

bool TSQLForm::IsQuery(const std::string& sql) {
  const std::string lower = QString::fromStdString(sql).toLower().toStdString();
  // "UPDATE t SET a=1" gives false; "insert into t ... returning id" gives true, so its rows go to
  // the grid.
  return lower.find("select") != std::string::npos || lower.find("returning") != std::string::npos;
}

// Field size 10 gives 80 pixels, 24 gives 192, and 25 or more give 200.
int TSQLForm::ColumnWidth(int fieldSize) {
  if (fieldSize <= 0) return 40;
  return fieldSize >= 25 ? 200 : 8 * fieldSize;
}

std::string TSQLForm::CsvCell(const std::string& text) {
  // 'a"b' becomes '"a""b"' and 'x;y' becomes '"x;y"'; text without those characters is written as
  // it is.
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

bool TSQLForm::InTransaction() const {
  // Looks the connection up without opening it. Outside a transaction SQLite runs in autocommit
  // mode, so an autocommit value of 0 means a BEGIN has run and not yet ended.
  const QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
  if (!db.isOpen()) return false;
  sqlite3* handle = HandleAs<sqlite3>(db.driver()->handle(), "sqlite3*");
  return handle != nullptr && sqlite3_get_autocommit(handle) == 0;
}

// A COMMIT outside TBCommitClick is denied and flagged in check_.commit, so TBExecuteClick can
// route it through the commit button's checks. For any other denial only the first reason is kept;
// SQLITE_DENY makes the prepare fail, so the statement never runs.
int TSQLForm::CheckStatement(void* check, int action, const char* arg1, const char* arg2, const char*,
                             const char*) {
  auto& kept = *static_cast<TStatementCheck*>(check);
  if (action == SQLITE_TRANSACTION && SameName(arg1, "COMMIT") && !kept.commitAllowed) {
    kept.commit = true;
    return SQLITE_DENY;
  }
  const std::string why = Refusal(action, arg1, arg2);
  if (why.empty()) return SQLITE_OK;
  if (kept.refusal.empty()) kept.refusal = why;
  return SQLITE_DENY;
}

void TSQLForm::TBExecuteClick() {
  const QString sql = memo_->toPlainText();
  if (sql.trimmed().isEmpty()) {
    ShowMessage("Er is geen SQL-opdracht om uit te voeren.");
    return;
  }
  QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
  // Cleared before HoldsSeveralStatements prepares the text, because that prepare already runs the
  // authorizer; a refusal found there is shown in place of the several-statements message.
  check_ = TStatementCheck();
  if (sqlite3* handle = HandleAs<sqlite3>(db.driver()->handle(), "sqlite3*");
      handle != nullptr && HoldsSeveralStatements(handle, sql)) {
    if (check_.refusal.empty())
      throw EtiOPFDBException("De SQL-console voert één opdracht tegelijk uit: de opdrachten werden niet uitgevoerd.");
    throw EtiOPFDBException(check_.refusal + " De opdracht werd niet uitgevoerd.");
  }
  // Cleared again so that exec's own prepare starts with fresh flags.
  check_ = TStatementCheck();
  // Checked before each statement; with a transaction open, RefuseChangedFile also rolls back the
  // earlier changes, hence the longer message.
  RefuseChangedFile(InTransaction() ? "De opdracht werd niet uitgevoerd en de eerdere wijzigingen van de SQL-console "
                                      "zijn niet bewaard."
                                    : "De opdracht werd niet uitgevoerd.");
  // A transaction starts only when none runs, so successive statements gather in one transaction
  // until commit or rollback.
  if (!InTransaction() && !db.transaction()) RaiseDBError("De transactie kon niet gestart worden", db.lastError());
  QSqlQuery query(db);
  // Forward-only, so the rows are stepped through once while the grid fills.
  query.setForwardOnly(true);
  if (!query.exec(sql)) {
    // A typed COMMIT or END is the button's commit.
    if (check_.commit) {
      // Releases the denied COMMIT's query before TBCommitClick commits on the same connection.
      query.finish();
      TBCommitClick();
      return;
    }
    // Explanations come in this order: the authorizer's reason, then the ID triggers' text, else
    // SQLite's own message.
    const std::string text = SQLiteText(query.lastError());
    if (!check_.refusal.empty()) throw EtiOPFDBException(check_.refusal + " De opdracht werd niet uitgevoerd.", text);
    if (text.find(kIDOutOfRange) != std::string::npos)
      throw EtiOPFDBException(Format("De SQL-console mag geen ID buiten het bereik van 1 tot %lld geven: dit "
                                     "programma zou het notiloje daarna niet meer openen. De opdracht werd niet "
                                     "uitgevoerd.",
                                     static_cast<long long>(kLocalMaxID)),
                              text);
    RaiseDBError("De SQL-opdracht kon niet uitgevoerd worden", query.lastError());
  }
  if (IsQuery(sql.toStdString())) {
    fillGrid(query);
    pages_->setCurrentWidget(grid_);
  } else {
    // Read before finish(), which releases the statement.
    const int rows = query.numRowsAffected();
    query.finish();
    ShowMessage(std::to_string(rows) + " rows affected.");
  }
}

void TSQLForm::fillGrid(QSqlQuery& query) {
  // Updates stay off during the fill, so the grid repaints once at the end.
  grid_->setUpdatesEnabled(false);
  // Clearing rows and columns first drops the previous result's items.
  grid_->setRowCount(0);
  grid_->setColumnCount(0);
  const QSqlRecord record = query.record();
  const int fields = record.count();
  grid_->setColumnCount(fields);
  QStringList titles;
  for (int f = 0; f < fields; ++f) titles << record.fieldName(f);
  grid_->setHorizontalHeaderLabels(titles);
  // Widths follow the declared types: a varchar(10) column gets 80 pixels, an expression column
  // 40.
  for (int f = 0; f < fields; ++f) grid_->setColumnWidth(f, ColumnWidth(FieldSize(query, f)));
  int row = 0;
  while (query.next()) {
    // Rows grow ten at a time because a forward-only query gives no count ahead; after 23 rows the
    // grid holds 30, and the trim after the loop brings it to 23.
    if (row >= grid_->rowCount()) grid_->setRowCount(grid_->rowCount() + 10);
    for (int f = 0; f < fields; ++f) grid_->setItem(row, f, new QTableWidgetItem(CellText(query.value(f))));
    ++row;
  }
  grid_->setRowCount(row);
  // Marks that the grid holds a result, even one with no rows, which TBExportClick requires.
  hasResult_ = true;
  grid_->setUpdatesEnabled(true);
  grid_->viewport()->update();
}

void TSQLForm::TBCommitClick() {
  // Nothing to commit outside a transaction, so no question is asked.
  if (!InTransaction()) return;
  RefuseChangedFile("De wijzigingen zijn niet bewaard.");
  // Reading the gradebook again would drop what awaits its save: asked first.
  const TUnsavedAnswer answer = AskAboutUnsavedChanges();
  if (answer == uaCancel) return;
  QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
  // Lets CheckStatement pass the COMMIT that db.commit() prepares; it is cleared right after, so a
  // typed COMMIT is still caught.
  check_.commitAllowed = true;
  const bool done = db.commit();
  check_.commitAllowed = false;
  // The commit also fails when BeforeConsoleCommit turned it into a rollback; the changed file
  // then explains the failure.
  if (!done) {
    const std::string change = OpenFileChange(file_);
    if (!change.empty()) {
      if (InTransaction()) db.rollback();
      throw EtiOPFDBException(change + " De wijzigingen zijn niet bewaard.", SQLiteText(db.lastError()));
    }
    RaiseDBError("De wijzigingen konden niet bevestigd worden", db.lastError());
  }
  // Set as soon as the commit succeeds, so Committed() holds even when the reload stays due.
  committed_ = true;
  // Saved again after the console's changes, which the save then does not undo.
  if (answer == uaSaveAgain && !SaveUnsavedChangesAgain()) {
    // The commit stands but the gradebook is not read again; ShowSQLForm asks once more when the
    // console closes.
    reloadDue_ = true;
    return;
  }
  reloadDue_ = false;
  ReloadOpenNotilo();
}

void TSQLForm::TBRollbackClick() {
  if (!InTransaction()) return;
  QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
  if (!db.rollback()) RaiseDBError("De wijzigingen konden niet ongedaan gemaakt worden", db.lastError());
}

std::string TSQLForm::ResultAsCSV() const {
  std::string csv;
  // Row -1 stands for the header titles; a cell without an item becomes an empty field.
  auto addLine = [&](int row) {
    for (int c = 0; c < grid_->columnCount(); ++c) {
      if (c > 0) csv += ';';
      const QTableWidgetItem* item = row < 0 ? grid_->horizontalHeaderItem(c) : grid_->item(row, c);
      csv += CsvCell(item != nullptr ? item->text().toStdString() : std::string());
    }
    csv += "\r\n";
  };
  addLine(-1);
  for (int r = 0; r < grid_->rowCount(); ++r) addLine(r);
  return csv;
}

void TSQLForm::TBExportClick() {
  // Nothing to export before a query has filled the grid, or when its result has no columns.
  if (!hasResult_ || grid_->columnCount() == 0) return;
  std::string fileName;
  if (!PromptForFileName("Exporteren", "CSV files|*.csv|Text files|*.txt|All files|*.*", ".csv", fileName)) return;
  WriteFileSafely(fileName, ResultAsCSV());
}

bool TSQLForm::FormCloseQuery() {
  // Without an open transaction the window closes without a question.
  if (!InTransaction()) return true;
  const TModalResult answer = MessageDlg(
      "Transaction still active",
      "The transaction is still active.\r\nYou will lose any changes you made.\r\nClose anyway ?", mtWarning,
      {{mrCancel, "Do not close window"}, {mrYes, "Close window, commit changes"}, {mrNo, "Close window, lose changes"}});
  switch (answer) {
    // Stopped at the question about unsaved changes, the window stays with its transaction.
    case mrYes: TBCommitClick(); return !InTransaction();
    case mrNo: TBRollbackClick(); return true;
    // Cancel, or dismissing the question any other way, keeps the window and its transaction.
    default: return false;
  }
}

void TSQLForm::FormClose() {
  // Matters only when a transaction is still open after FormCloseQuery allowed the close.
  if (InTransaction()) TBRollbackClick();
}

void TSQLForm::done(int result) {
  bool mayClose = false;
  // When Guard returns false or the answer is no, QDialog::done is not reached and the dialog
  // stays open.
  if (!Guard([&] { mayClose = FormCloseQuery(); }) || !mayClose) return;
  Guard([this] { FormClose(); });
  QDialog::done(result);
}

void TSQLForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Guard([this] {
    pages_->setCurrentWidget(memo_);
    // The teacher types the statement at once.
    memo_->setFocus();
  });
}

void ReloadOpenNotilo() {
  TDatabank* entry = GDatabank();
  // Does nothing when GDatabank() gives no entry.
  if (entry == nullptr) return;
  TMainForm* main = nullptr;
  // When several main windows are found, the last one in the list is used.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<TMainForm*>(window)) main = found;
  // The windows hold the old model objects: they go before the gradebook is read anew.
  if (main != nullptr) {
    main->CloseNotiloWindows();
    CloseDatabank();
    main->GUIOpenNotilo(entry, false);
    return;
  }
  CloseDatabank();
  // Without a main window the gradebook is opened directly and, when the open succeeds, its state
  // is set to posClean.
  if (OpenDatabank(entry, false) != nullptr) GNotilo()->SetObjectState(posClean);
}

bool ShowSQLForm() {
  bool committed = false;
  bool reloadDue = false;
  {
    // Over the main window: reading the gradebook again closes the windows that show it.
    QWidget* parent = QApplication::activeWindow();
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* main = qobject_cast<TMainForm*>(window)) parent = main;
    // The form lives in the inner block, so its destructor closes and removes the console's
    // connection before any reload below.
    TSQLForm form(parent);
    form.exec();
    committed = form.Committed();
    reloadDue = form.ReloadDue();
  }
  // What the console changed is read before the program saves anything over
  // it, once the changes still unsaved are saved or let go.
  while (reloadDue) {
    const TUnsavedAnswer answer = AskAboutUnsavedChanges();
    if (answer == uaCancel) break;
    // A failed save asks again instead of reading the file over unsaved changes; only uaCancel
    // leaves the reload undone.
    if (answer == uaSaveAgain && !SaveUnsavedChangesAgain()) continue;
    ReloadOpenNotilo();
    reloadDue = false;
  }
  return committed;
}

}  // namespace notilo
