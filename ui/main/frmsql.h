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
  // layer's default connection; raises EtiOPFDBException when there is none.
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
  // The grid as the export writes it: the title row, then every row, ";"
  // between cells, CRLF after each line.
  std::string ResultAsCSV() const;

  void TBExecuteClick();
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
  void fillGrid(QSqlQuery& query);

  QString connectionName_;
  QPlainTextEdit* memo_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QTabWidget* pages_ = nullptr;
  bool hasResult_ = false;
  bool committed_ = false;
  // Why the statement being run was refused; filled while it is prepared.
  std::string refusal_;
};

// Shows the console modally over the active window; when it committed
// changes, the open gradebook is read again (with its windows) before anything
// else can save over them. True when it committed.
bool ShowSQLForm();
// Closes the open gradebook with its windows and opens it again from its store.
void ReloadOpenNotilo();

}  // namespace notilo
