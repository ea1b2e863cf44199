#pragma once
// The SQL console: statements against the local gradebook database inside one
// transaction that the teacher commits or rolls back, query results in a grid
// and their export to a text file.
#include <QDialog>
#include <QString>

#include <string>

class QAction;
class QPlainTextEdit;
class QSqlQuery;
class QTabWidget;
class QTableWidget;

namespace notilo {

class TSQLForm : public QDialog {
  Q_OBJECT
public:
  // Opens its own connection to the database file of the default persistence
  // layer's default connection; raises EtiOPFDBException when there is none,
  // when the file is gone (it is never made) or, as a save would say, when
  // the path no longer names the gradebook file the program holds open.
  explicit TSQLForm(QWidget* parent = nullptr);
  ~TSQLForm() override;

  // A statement is a query when its lower-case text holds "select" or
  // "returning" anywhere.
  static bool IsQuery(const std::string& sql);
  // 8 pixels per character of the field, 40 for a field without size, at most 200.
  static int ColumnWidth(int fieldSize);
  // One cell of the export: quoted, with doubled quotes, when it holds the
  // separator, a quote or a line break.
  static std::string CsvCell(const std::string& text);

  bool InTransaction() const;
  // Changes were committed while the console was open.
  bool Committed() const { return committed_; }
  // A commit left the gradebook unread because its unsaved changes could not
  // be saved again: it is still to be read once the teacher says so.
  bool ReloadDue() const { return reloadDue_; }
  // The grid as the export writes it: the title row, then every row, ";"
  // between cells, CRLF after each line.
  std::string ResultAsCSV() const;

  void TBExecuteClick();
  // Commits (a typed COMMIT or END does the same) and reads the gradebook
  // again; changes of the gradebook still awaiting their save are asked
  // about first, as closing asks, and only go on the teacher's word.
  void TBCommitClick();
  void TBRollbackClick();
  void TBExportClick();
  // True when the window may close; answers the open transaction's question.
  bool FormCloseQuery();
  void FormClose();

  QPlainTextEdit* MSQL() const { return memo_; }
  QTableWidget* SGResult() const { return grid_; }
  QTabWidget* PageControl() const { return pages_; }

  // Every way of ending (close button, Escape, the window's close box) passes
  // the close question first.
  void done(int result) override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  // SQLite's question for every statement prepared on the console's connection.
  static int CheckStatement(void* check, int action, const char* arg1, const char* arg2, const char*, const char*);
  void fillGrid(QSqlQuery& query);
  // Refuses, with what follows (`consequence`) and the console's changes
  // rolled back, when the path no longer names the gradebook file the
  // program holds open: removed, moved or replaced since it was opened.
  void RefuseChangedFile(const char* consequence);

  // The gradebook file, as the program's own connection names it.
  std::string file_;
  QString connectionName_;
  QPlainTextEdit* memo_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QTabWidget* pages_ = nullptr;
  bool hasResult_ = false;
  bool committed_ = false;
  bool reloadDue_ = false;
  // What the statement being prepared asks for, as the console's rules see it.
  struct TStatementCheck {
    // Why it was refused; empty when it was not.
    std::string refusal;
    // It is a COMMIT or END: the console commits it its own way.
    bool commit = false;
    // The console's own commit is under way.
    bool commitAllowed = false;
  };
  TStatementCheck check_;
};

// Shows the console modally over the main window; every commit reads the
// open gradebook again (with its windows) before anything else can save over
// what it changed. A reading a commit left due is asked about once more when
// the console closes. True when it committed.
bool ShowSQLForm();
// Closes the open gradebook with its windows and opens it again from its store.
void ReloadOpenNotilo();

}  // namespace notilo
