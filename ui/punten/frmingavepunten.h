#pragma once
// The points-entry dialog: one row per pupil of a test column's group, where
// the teacher types points, picks absence codes and writes comments. Every
// edit changes the model at once; OK saves the points (a failed save keeps
// the dialog open on what was not stored), Annuleren, Escape and the close
// box put every point back as it was, after asking when something changed.
#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/binding/observerbridge.h"

class QAction;
class QLabel;
class QPushButton;
class QWidget;

namespace notilo {

class TActionList;
class TBaseObjectList;
class TBaseToets;
class TLeerling;
class TDisplayPuntenIngave;
class TDisplayPuntenIngaveGemiddelde;
class TtiStaticTextMediatorView;

// The grid's model over the rows: six columns, texts read from the rows, and
// every commit turned into a write of the row's properties.
class TMediatorIngavePunten : public QAbstractTableModel {
  Q_OBJECT
public:
  enum TColumn { colKlas, colNr, colLeerling, colPunt, colAfwezig, colOpmerking, colCount };

  // Neither the rows nor the test are owned.
  TMediatorIngavePunten(TBaseObjectList* rows, TBaseToets* toets, QObject* parent = nullptr);
  ~TMediatorIngavePunten() override;

  TBaseToets* Toets() const { return toets_; }
  // The statistics a typed value must still fit into (not owned; none for a
  // test that is not numeric).
  void SetStatistieken(const TDisplayPuntenIngaveGemiddelde* statistieken) { statistieken_ = statistieken; }
  TDisplayPuntenIngave* Row(int row) const;
  // The row of a pupil; -1 without one.
  int RowOf(const TLeerling* leerling) const;
  // The text an editor starts from.
  std::string GetCellText(int row, int column) const;
  // Turns a finished edit into a model change; raises with the message for
  // the teacher when a typed point is refused (the row stays as it was).
  void CommitEdit(int row, int column, const std::string& text);
  // The same inside the exception guard; false when refused.
  bool TryCommitEdit(int row, int column, const std::string& text);
  // Once the dialog saved or restored, an edit that still arrives is ignored.
  void Close() { closed_ = true; }
  bool Closed() const { return closed_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
  QVariant cellData(const QModelIndex& index, int role) const;
  void commitPunt(TDisplayPuntenIngave& row, const std::string& text);
  void rowChanged(TtiObject* row);

  TBaseObjectList* rows_;
  TBaseToets* toets_;
  const TDisplayPuntenIngaveGemiddelde* statistieken_ = nullptr;
  TObserverBridge bridge_;
  std::unordered_map<const TtiObject*, int> rowIndex_;
  bool closed_ = false;
};

// The editors of the grid's cells: the point with the key filter of a numeric
// test, the absence codes as a list to choose from (committed at once), the
// comment with its button to the text dialog. Enter and Tab commit and move
// on to the next row; a refused point keeps the cell.
class TIngavePuntenDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TIngavePuntenDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

  // The editor open at this moment, if any.
  QWidget* OpenEditor() const { return editor_; }
  // False when the last commit was refused.
  bool LastCommitAccepted() const { return lastAccepted_; }
  // Whether the open editor holds a text other than the one it started from.
  bool HasTypedText() const;
  // Commits the editor's text and closes it, moving on by the hint; a refused
  // point closes it on its cell. False when refused.
  // With `reopenLater` the refused cell opens again once the focus move
  // under way is done.
  bool CommitAndClose(QWidget* editor, EndEditHint hint, bool reopenLater = false);

signals:
  // A typed point was refused; the cell is to be opened again (once the
  // current focus move is done when `later`).
  void refused(const QPersistentModelIndex& index, bool later);
  // The comment button of the row was pressed (the typed comment is already committed).
  void commentButtonClicked(int row);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class TIngavePuntenGrid;
  QWidget* makeEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void showInEditor(QWidget* editor, const QModelIndex& index) const;
  mutable QPointer<QWidget> editor_;
  mutable QPersistentModelIndex editorIndex_;
  mutable bool committing_ = false;
  mutable bool lastAccepted_ = true;
  // The view is closing the editor: its focus leaving is no commit.
  bool closing_ = false;
};

// The grid: Enter and Tab go down a row (Shift+Tab up), paste sets the
// comment of the current row, and letters cannot be typed in the point
// column of a numeric test.
class TIngavePuntenGrid : public QTableView {
  Q_OBJECT
public:
  explicit TIngavePuntenGrid(QWidget* parent = nullptr);

  TIngavePuntenDelegate* Delegate() const { return delegate_; }
  TMediatorIngavePunten* Mediator() const;
  // Commits what the open editor holds and closes it; false when refused.
  bool CommitEditor();
  // Closes the open editor without committing it.
  void DiscardEditor();
  // Whether the key may be typed into a point of a numeric test.
  static bool AcceptsPuntKey(const QKeyEvent& event);
  bool FiltersPuntKeys() const;
  // The current row's comment becomes the clipboard's text.
  void PasteOpmerking();
  // Opens the cell's editor again with the keyboard focus in it.
  void ReopenCell(const QModelIndex& index);
  // Opens the absence-code cell's editor with its list shown.
  void OpenAfwezigList(const QModelIndex& index);
  // Opens the point cell's editor holding the text typed so far.
  void StartTyping(const QModelIndex& index, const QString& text);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
  void moveRow(int delta);

  TIngavePuntenDelegate* delegate_;
};

class TIngavePuntenForm : public QDialog {
  Q_OBJECT
public:
  explicit TIngavePuntenForm(QWidget* parent = nullptr);
  ~TIngavePuntenForm() override;

  TBaseToets* Toets() const { return toets_; }
  // A different test fills the header, the rows, the grid and the statistics.
  void SetToets(TBaseToets* toets);
  // Saves the point of every row that has one, in row order; a failure is
  // told, naming what was not stored, and false.
  bool SavePunten();
  // Every row takes back its edits; what a failed save may have stored is
  // sent back to what the rows show.
  void CancelChanges();
  // Whether a point, code or comment differs from what Annuleren returns to.
  bool HasChanges() const;
  bool Saved() const { return saved_; }
  // The pupils whose points the last OK did not store (the save failed).
  const std::vector<std::string>& Unsaved() const { return unsaved_; }
  // When shown, the pupil's point cell opens holding the typed text.
  void StartWith(const TLeerling* leerling, const QString& typed);
  bool StillOpen() const { return stillOpen_; }

  // OK: the open editor's text is committed first; a refused text keeps the dialog open.
  void accept() override;
  // Annuleren, Escape and the close box.
  void reject() override;

  void AHerberekenenExecute();
  void ADefaultExecute();
  // The comment button of a row: the comment in the text dialog.
  void EditOpmerking(int row);

  TBaseObjectList* Rows() const { return rows_.get(); }
  TDisplayPuntenIngaveGemiddelde* Statistieken() const { return statistieken_.get(); }
  TMediatorIngavePunten* Mediator() const { return mediator_.get(); }
  TIngavePuntenGrid* GPunten() const { return gPunten_; }
  QLabel* LToets() const { return lToets_; }
  QLabel* LType() const { return lType_; }
  QLabel* LPunten() const { return lPunten_; }
  QLabel* LCompetenties() const { return lCompetenties_; }
  QLabel* LLGemiddelde() const { return llGemiddelde_; }
  QLabel* LGemiddelde() const { return lGemiddelde_; }
  QLabel* LLMediaan() const { return llMediaan_; }
  QLabel* LMediaan() const { return lMediaan_; }
  QPushButton* BDefault() const { return bDefault_; }
  QPushButton* ButHerberekenen() const { return butHerberekenen_; }
  QPushButton* ButAnnuleren() const { return butAnnuleren_; }
  QPushButton* ButOK() const { return butOK_; }
  QAction* AHerberekenen() const { return aHerberekenen_; }
  QAction* ADefault() const { return aDefault_; }
  TActionList* Actions() const { return actions_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void fillHeader();
  void fillRows();
  void clearRows();
  TDisplayPuntenIngave* currentRow() const;
  bool canHerberekenen() const;

  TBaseToets* toets_ = nullptr;
  std::unique_ptr<TBaseObjectList> rows_;
  std::unique_ptr<TDisplayPuntenIngaveGemiddelde> statistieken_;
  std::unique_ptr<TMediatorIngavePunten> mediator_;
  std::unique_ptr<TtiStaticTextMediatorView> gemiddeldeView_;
  std::unique_ptr<TtiStaticTextMediatorView> mediaanView_;
  bool stillOpen_ = true;
  bool saved_ = false;
  std::vector<std::string> unsaved_;
  // The rows whose changed points an OK of this dialog stored; the question
  // of Annuleren names those the store still holds.
  std::vector<const TDisplayPuntenIngave*> kept_;
  const TLeerling* startLeerling_ = nullptr;
  QString startText_;

  TActionList* actions_;
  QAction* aHerberekenen_;
  QAction* aDefault_;
  QLabel* lToets_;
  QLabel* lType_;
  QLabel* lPunten_;
  QLabel* lCompetenties_;
  QPushButton* bDefault_;
  TIngavePuntenGrid* gPunten_;
  QLabel* llGemiddelde_;
  QLabel* lGemiddelde_;
  QLabel* llMediaan_;
  QLabel* lMediaan_;
  QPushButton* butHerberekenen_;
  QPushButton* butAnnuleren_;
  QPushButton* butOK_;
};

// Edits the points of the test in the dialog; true when they were saved (the
// test is then marked as needing synchronisation). The dialog is gone when it
// returns, so the caller may free the points it deleted.
// With a pupil and a typed text, the pupil's point cell opens holding it.
bool ShowIngavePunten(TBaseToets* toets, QWidget* parent = nullptr, const TLeerling* leerling = nullptr,
                      const QString& typed = QString());

}  // namespace notilo
