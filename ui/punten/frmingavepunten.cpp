/*
 * A dialog for typing one column's marks for every pupil of its group who belongs there on the
 * column's date, with an absence code and a comment per pupil. TIngavePuntenForm builds one
 * TDisplayPuntenIngave row per pupil and wraps the rows in TMediatorIngavePunten, the table model
 * that turns cell text into point, absence and comment changes and refuses a bad point by
 * throwing. The rows are shown in TIngavePuntenGrid, whose TIngavePuntenDelegate makes the cell
 * editors, commits on Tab, Enter and focus loss, and has a refused cell reopened. For a numerical
 * column, a statistics object watches every row for the average and median and vets the column's
 * sum. OK saves the points one by one, unknown deletions first; Annuleren, or a dialog destroyed
 * while open, restores the points and writes the restored values to the store.
 */
#include "ui/punten/frmingavepunten.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "base/datetime.h"
#include "base/format.h"
#include "base/regional.h"
#include "base/textutil.h"
#include "core/mdldisplay.h"
#include "core/mdlunsaved.h"
#include "ui/binding/standardviews.h"
#include "ui/common/actions.h"
#include "ui/common/commands.h"
#include "ui/common/guard.h"
#include "ui/common/formstorage.h"
#include "ui/common/guitools.h"
#include "ui/common/icons.h"
#include "ui/common/prompts.h"
#include "ui/print/dlgeditmemotext.h"
#include "ui/punten/saveseries.h"

namespace notilo {

namespace {

// The same limit applies in the comment editor and on paste.
constexpr int kOpmerkingMaxLength = 255;
// A typed value is refused before the column's sum would go beyond the range.
constexpr const char* kSomTeGroot = "%s is te groot: de som van de punten van deze kolom kan niet meer berekend worden.";
// A letter value longer than this fails the point's own check.
constexpr int kLetterMaxLength = 5;

// Titles are indexed by the column constants. Widths are given only for the columns before the
// comment column, which takes what is left.
const char* const kTitles[TMediatorIngavePunten::colCount] = {"Klas", "Nr.", "Leerling", "Punt", "Afwezig", "Opmerking"};
const int kWidths[TMediatorIngavePunten::colOpmerking] = {60, 30, 200, 75, 75};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A fixed-point value with the given number of decimals (halves away from
// zero) and the regional decimal separator; unsigned, so that the edges of
// the range round without overflow.
std::string FormatDecimals(TFixed value, int decimals) {
  // TFixed keeps four decimals in Raw, so scale is 10 to the power (4 - decimals). For example,
  // raw 123456 with two decimals gives scale 100 and 1234 remainder 56; since 56 is at least 50
  // this rounds to 1235, which prints as "12" + separator + "35".
  uint64_t scale = 1;
  for (int i = decimals; i < 4; ++i) scale *= 10;
  const int64_t raw = value.Raw();
  const bool negative = raw < 0;
  // Negating in unsigned arithmetic keeps the lowest int64 value from overflowing.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
  const uint64_t scaled = magnitude / scale + (magnitude % scale >= scale / 2 && scale > 1 ? 1 : 0);
  uint64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  std::string text = std::to_string(scaled / unit);
  if (decimals > 0) {
    std::string fraction = std::to_string(scaled % unit);
    // The fraction is padded on the left: 1205 with two decimals gives 12 and "5", which becomes
    // "05".
    fraction.insert(0, static_cast<size_t>(decimals) - fraction.size(), '0');
    text += RegionalSettings().DecimalSeparator + fraction;
  }
  // A value that rounds to zero prints without a minus sign.
  return negative && scaled != 0 ? "-" + text : text;
}

std::string ReplaceLineBreaks(std::string text) {
  // Line breaks become spaces, so the competences stay on one label line.
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Keeps at most `limit` characters (not UTF-16 units).
QString CutCharacters(const QString& text, int limit) {
  // Characters are counted as code points, so a surrogate pair is never split.
  const QList<uint> ucs4 = text.toUcs4();
  if (ucs4.size() <= limit) return text;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs4.constData()), limit);
}

// A member gets a row only if it is not marked deleted and is in the group on the given date.
bool BelongsOnDate(const TLid& lid, TDateTime datum) { return !IsDeletedState(lid) && lid.InGroepOp(datum); }

// A push button that shows and runs an action.
void BindButton(QPushButton* button, QAction* action) {
  // sync copies the action's text, enabled state and visibility now and on every change of the
  // action.
  auto sync = [button, action] {
    Guard([button, action] {
      button->setText(action->text());
      button->setEnabled(action->isEnabled());
      button->setVisible(action->isVisible());
    });
  };
  sync();
  QObject::connect(action, &QAction::changed, button, sync);
  // A click triggers the action, so the button runs the same enable check and handler as any other
  // trigger.
  QObject::connect(button, &QPushButton::clicked, action, [action] { Guard([action] { action->trigger(); }); });
}

// The comment editor: the text with a button that opens the text dialog.
class TOpmerkingEditor : public QWidget {
public:
  explicit TOpmerkingEditor(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Edit = new QLineEdit(this);
    Edit->setObjectName("EOpmerking");
    Edit->setMaxLength(kOpmerkingMaxLength);
    Edit->setFrame(false);
    Button = new QToolButton(this);
    Button->setObjectName("BOpmerking");
    Button->setText("...");
    // The button takes no focus, so clicking it does not take the focus from the line edit and set
    // off a focus-out commit of its own.
    Button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(Edit, 1);
    layout->addWidget(Button);
    setFocusProxy(Edit);
  }
  QLineEdit* Edit;
  QToolButton* Button;
};

// Returns the text each kind of editor would commit; an unknown widget gives an empty text.
QString EditorText(QWidget* editor) {
  if (auto* combo = qobject_cast<QComboBox*>(editor)) return combo->currentText();
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) return edit->text();
  if (auto* opmerking = dynamic_cast<TOpmerkingEditor*>(editor)) return opmerking->Edit->text();
  return QString();
}

// A dynamic property on each editor that holds the text it showed on opening, or after its last
// accepted commit, so an edit can be told from an untouched cell.
constexpr const char* kInitialText = "initialText";

}  // namespace

// ---------------------------------------------------------------- the grid's model

TMediatorIngavePunten::TMediatorIngavePunten(TBaseObjectList* rows, TBaseToets* toets, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), toets_(toets) {
  std::vector<TtiObject*> items;
  for (int i = 0; rows_ && i < rows_->Count(); ++i) {
    items.push_back(rows_->Items(i));
    // rowIndex_ maps each row object to its position, so a change notice finds its row without a
    // search. The rows are fixed for the model's lifetime.
    rowIndex_.emplace(rows_->Items(i), i);
  }
  bridge_.SetItems(items);
  // Any change a row reports makes all columns of that row be announced as changed.
  connect(&bridge_, &TObserverBridge::itemChanged, this, [this](TtiObject* row) { Guard([&] { rowChanged(row); }); });
}

TMediatorIngavePunten::~TMediatorIngavePunten() { bridge_.DetachAll(); }

int TMediatorIngavePunten::RowOf(const TLeerling* leerling) const {
  // A linear search by pupil; it returns -1 for a null pupil, no rows or no match.
  for (int i = 0; leerling != nullptr && rows_ != nullptr && i < rows_->Count(); ++i)
    if (Row(i)->Leerling == leerling) return i;
  return -1;
}

TDisplayPuntenIngave* TMediatorIngavePunten::Row(int row) const {
  if (!rows_ || row < 0 || row >= rows_->Count()) return nullptr;
  return static_cast<TDisplayPuntenIngave*>(rows_->Items(row));
}

void TMediatorIngavePunten::rowChanged(TtiObject* row) {
  const auto found = rowIndex_.find(row);
  if (found == rowIndex_.end()) return;
  emit dataChanged(index(found->second, 0), index(found->second, colCount - 1));
}

std::string TMediatorIngavePunten::GetCellText(int row, int column) const {
  TDisplayPuntenIngave* r = Row(row);
  if (r == nullptr) return std::string();
  switch (column) {
    case colOpmerking: return r->GetOpmerking();
    case colAfwezig: return r->GetAfwezigheid();
    case colPunt: {
      // Symbol columns, missing points and empty points give an empty text to edit.
      if (toets_ == nullptr || toets_->ValueType() == vtSymbol || r->Punt() == nullptr || r->Punt()->IsEmpty())
        return std::string();
      // A numerical point is edited as FormatPunt renders it, while other values use their string
      // form.
      if (toets_->ValueType() == vtNumerical) return FormatPunt(r->GetPuntAsFloat());
      return r->GetPuntAsString();
    }
    default: return std::string();
  }
}

bool TMediatorIngavePunten::TryCommitEdit(int row, int column, const std::string& text) {
  // CommitEdit refuses by throwing; TryCommitEdit turns that into false, which the delegate reads
  // as a refused edit.
  return Guard([&] { CommitEdit(row, column, text); });
}

void TMediatorIngavePunten::CommitEdit(int row, int column, const std::string& text) {
  TDisplayPuntenIngave* r = Row(row);
  // After Close nothing is written, so editors that close along with the dialog change no row.
  if (closed_ || r == nullptr) return;
  const std::string trimmed = Trim(text);
  switch (column) {
    case colOpmerking: r->SetOpmerking(trimmed); break;
    case colAfwezig: {
      if (trimmed.empty()) {
        // An empty text clears the absence code.
        r->SetAfwezigheid("");
      } else if (const TNotilo* notilo = GNotilo()) {
        // Only a configured code; anything else changes nothing.
        if (const TCodeKleur* code = notilo->Configuratie()->AfwezigCodes()->FindByCode(trimmed))
          r->SetAfwezigheid(code->Code());
      }
      break;
    }
    case colPunt: commitPunt(*r, trimmed); break;
    default: break;
  }
}

void TMediatorIngavePunten::commitPunt(TDisplayPuntenIngave& row, const std::string& text) {
  if (toets_ == nullptr) return;
  // An empty text clears the point, whatever the value type.
  if (text.empty()) {
    row.SetPuntAsString("");
    return;
  }
  switch (toets_->ValueType()) {
    case vtNumerical: {
      const char separator = RegionalSettings().DecimalSeparator;
      std::string number = text;
      // Both separators are accepted: in a region that uses a comma, "7.5" becomes "7,5", and in a
      // region that uses a dot, "7,5" becomes "7.5".
      if (separator == '.')
        std::replace(number.begin(), number.end(), ',', '.');
      else if (separator == ',')
        std::replace(number.begin(), number.end(), '.', ',');
      TFixed value;
      // A negative number is no point either, whether the pupil had one or not.
      if (!TFixed::TryParse(number, value, separator) || value < TFixed())
        throw ENotilo(Format("\"%s\" is geen correct punt.", number.c_str()));
      // An unchanged value stops here, before the maximum and sum checks. A point already above a
      // lowered maximum can therefore be left as it is.
      if (value == row.GetPuntAsFloat()) return;
      if (value > toets_->Maximum()) throw ENotilo(Format("%s is meer dan het maximum.", number.c_str()));
      // The statistics check whether the column's sum still fits with this row at its new value.
      if (statistieken_ != nullptr && !statistieken_->SomPastMet({{&row, value}}))
        throw ENotilo(Format(kSomTeGroot, number.c_str()));
      row.SetPuntAsFloat(value);
      break;
    }
    // A letter value is stored as typed, and the editor caps its length. Symbol values are never
    // written here.
    case vtCharacter: row.SetPuntAsString(text); break;
    default: break;
  }
}

int TMediatorIngavePunten::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || rows_ == nullptr) return 0;
  return rows_->Count();
}

int TMediatorIngavePunten::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : colCount; }

QVariant TMediatorIngavePunten::data(const QModelIndex& index, int role) const {
  QVariant result;
  // If the getter fails, result stays an empty QVariant.
  Guard([&] { result = cellData(index, role); });
  return result;
}

QVariant TMediatorIngavePunten::cellData(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return QVariant();
  const TDisplayPuntenIngave* r = Row(index.row());
  if (r == nullptr) return QVariant();
  if (role == Qt::TextAlignmentRole) {
    const bool centred = index.column() == colPunt || index.column() == colAfwezig;
    return QVariant::fromValue(centred ? Qt::Alignment(Qt::AlignCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
  }
  // The edit role gives GetCellText's form, which for a number can differ from the display string
  // shown below.
  if (role == Qt::EditRole) return Q(GetCellText(index.row(), index.column()));
  if (role != Qt::DisplayRole) return QVariant();
  switch (index.column()) {
    case colKlas: return Q(r->GetKlascode());
    case colNr: return QString::number(r->GetKlasNr());
    case colLeerling: return Q(r->GetLeerlingOmschrijving());
    case colPunt: {
      if (toets_ == nullptr || toets_->ValueType() == vtSymbol || r->Punt() == nullptr || r->Punt()->IsEmpty())
        return QString();
      return Q(r->Punt()->GetValue()->GetAsString());
    }
    case colAfwezig: return Q(r->GetAfwezigheid());
    case colOpmerking: return Q(r->GetOpmerking());
    default: return QVariant();
  }
}

QVariant TMediatorIngavePunten::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= colCount) return QVariant();
  if (role == Qt::DisplayRole) return QString(kTitles[section]);
  return QVariant();
}

Qt::ItemFlags TMediatorIngavePunten::flags(const QModelIndex& index) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Absence and comment are editable until the model is closed; the point is editable only when
  // the column type is not symbol.
  const bool editable = index.column() == colAfwezig || index.column() == colOpmerking ||
                        (index.column() == colPunt && toets_ != nullptr && toets_->ValueType() != vtSymbol);
  if (editable && !closed_) result |= Qt::ItemIsEditable;
  return result;
}

bool TMediatorIngavePunten::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || closed_ ||
      !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return false;
  return TryCommitEdit(index.row(), index.column(), value.toString().toStdString());
}

// ---------------------------------------------------------------- the cell editors

QWidget* TIngavePuntenDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
  QWidget* editor = nullptr;
  // The editor is remembered as the open one, together with its index, for the event filter,
  // CommitAndClose and HasTypedText.
  Guard([&] { editor = makeEditor(parent, option, index); });
  editor_ = editor;
  editorIndex_ = index;
  return editor;
}

QWidget* TIngavePuntenDelegate::makeEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
  // createEditor is const, but the connections below need a non-const receiver for commitData.
  auto* self = const_cast<TIngavePuntenDelegate*>(this);
  const auto* model = qobject_cast<const TMediatorIngavePunten*>(index.model());
  QWidget* editor = nullptr;
  switch (index.column()) {
    case TMediatorIngavePunten::colAfwezig: {
      auto* combo = new QComboBox(parent);
      combo->setObjectName("EAfwezig");
      combo->setEditable(false);
      // The first item is empty, and choosing it clears the code.
      combo->addItem(QString());
      if (const TNotilo* notilo = GNotilo()) {
        const TAfwezigCodeList* codes = notilo->Configuratie()->AfwezigCodes();
        for (int i = 0; i < codes->Count(); ++i) {
          const TCodeKleur* code = codes->GetItems(i);
          combo->addItem(Q(code->Code()), QVariant::fromValue(reinterpret_cast<quintptr>(code)));
        }
      }
      // A chosen code is stored at once.
      connect(combo, &QComboBox::currentIndexChanged, self, [self, combo] {
        Guard([self, combo] {
          // setEditorData blocks the combo's signals while it shows the stored code, so only a
          // choice the teacher makes commits.
          if (!combo->signalsBlocked()) emit self->commitData(combo);
        });
      });
      editor = combo;
      break;
    }
    case TMediatorIngavePunten::colOpmerking: {
      auto* opmerking = new TOpmerkingEditor(parent);
      opmerking->Edit->installEventFilter(self);
      connect(opmerking->Button, &QToolButton::clicked, self, [self, opmerking] {
        Guard([self, opmerking] {
          // The row is taken before CommitAndClose, because closing the editor resets editorIndex_
          // in destroyEditor.
          const int row = self->editorIndex_.row();
          // A refused commit opens no comment dialog.
          if (!self->CommitAndClose(opmerking, NoHint)) return;
          emit self->commentButtonClicked(row);
        });
      });
      editor = opmerking;
      break;
    }
    default: {
      // The standard editor is used when it is a QLineEdit; otherwise a plain QLineEdit takes its
      // place.
      auto* edit = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
      if (edit == nullptr) edit = new QLineEdit(parent);
      edit->setObjectName("EPunt");
      // Letter values are capped at kLetterMaxLength characters in the editor.
      if (model != nullptr && model->Toets() != nullptr && model->Toets()->ValueType() == vtCharacter)
        edit->setMaxLength(kLetterMaxLength);
      editor = edit;
      break;
    }
  }
  return editor;
}

void TIngavePuntenDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  // Only the tracked editor clears the open-editor state.
  if (editor == editor_) {
    editor_ = nullptr;
    editorIndex_ = QPersistentModelIndex();
  }
  if (auto* opmerking = dynamic_cast<TOpmerkingEditor*>(editor))
    opmerking->Edit->removeEventFilter(const_cast<TIngavePuntenDelegate*>(this));
  QStyledItemDelegate::destroyEditor(editor, index);
}

void TIngavePuntenDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  Guard([&] { showInEditor(editor, index); });
}

void TIngavePuntenDelegate::showInEditor(QWidget* editor, const QModelIndex& index) const {
  const auto* model = qobject_cast<const TMediatorIngavePunten*>(index.model());
  if (model == nullptr) return;
  const QString text = Q(model->GetCellText(index.row(), index.column()));
  if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    const QSignalBlocker blocker(combo);
    // A stored code that the list lacks shows as the empty item. The initial text is then "", so
    // leaving the combo untouched does not clear that code.
    const int found = combo->findText(text, Qt::MatchFixedString);
    combo->setCurrentIndex(found >= 0 ? found : 0);
  } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    edit->setText(text);
  } else if (auto* opmerking = dynamic_cast<TOpmerkingEditor*>(editor)) {
    opmerking->Edit->setText(text);
  }
  // What the editor shows (a code it does not offer, a text beyond its
  // length) is no edit as long as the teacher leaves it alone.
  editor->setProperty(kInitialText, EditorText(editor));
}

void TIngavePuntenDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  // The value counts as accepted unless a commit actually runs and fails; CommitAndClose reads
  // this right after emitting commitData.
  lastAccepted_ = true;
  const QString text = EditorText(editor);
  // Leaving a cell without changing its text is no edit.
  if (text == editor->property(kInitialText).toString()) return;
  auto* mediator = qobject_cast<TMediatorIngavePunten*>(model);
  if (mediator == nullptr || mediator->Closed()) return;
  lastAccepted_ = mediator->TryCommitEdit(index.row(), index.column(), text.toStdString());
  // The accepted text becomes the new baseline, so committing the same editor again without a
  // further change does nothing.
  if (lastAccepted_) editor->setProperty(kInitialText, text);
}

void TIngavePuntenDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                 const QModelIndex&) const {
  editor->setGeometry(option.rect);
}

bool TIngavePuntenDelegate::CommitAndClose(QWidget* editor, EndEditHint hint, bool reopenLater) {
  // With no editor, or while a commit is already running, the call counts as accepted and does
  // nothing.
  if (committing_ || editor == nullptr) return true;
  committing_ = true;
  lastAccepted_ = true;
  const QPersistentModelIndex index = editorIndex_;
  // commitData runs setModelData, which sets lastAccepted_ before it is read on the next line.
  emit commitData(editor);
  const bool accepted = lastAccepted_;
  committing_ = false;
  // A refused point keeps the cell, which shows its former text again, and
  // opens it again for the correction.
  emit closeEditor(editor, accepted ? hint : NoHint);
  // refused carries the index taken before closing, and whether the reopen must wait until a focus
  // move has finished.
  if (!accepted) emit refused(index, reopenLater);
  return accepted;
}

bool TIngavePuntenDelegate::HasTypedText() const {
  // True while the open editor's text differs from its baseline; reject counts that as a change.
  return editor_ != nullptr && EditorText(editor_) != editor_->property(kInitialText).toString();
}

bool TIngavePuntenDelegate::eventFilter(QObject* watched, QEvent* event) {
  QWidget* editor = editor_;
  auto* watchedWidget = qobject_cast<QWidget*>(watched);
  // Only events of the open editor or of widgets inside it are handled here.
  if (editor == nullptr || watchedWidget == nullptr || (watchedWidget != editor && !editor->isAncestorOf(watchedWidget)))
    return QStyledItemDelegate::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    bool handled = false;
    Guard([&] {
      const auto* key = static_cast<QKeyEvent*>(event);
      const auto* grid = qobject_cast<const TIngavePuntenGrid*>(parent());
      // In a numerical point cell, keys that AcceptsPuntKey rejects are swallowed.
      if (grid != nullptr && editorIndex_.column() == TMediatorIngavePunten::colPunt && grid->FiltersPuntKeys() &&
          !TIngavePuntenGrid::AcceptsPuntKey(*key)) {
        handled = true;
        return;
      }
      // Keys with Ctrl, Alt or Meta go on to the editor unchanged.
      if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return;
      const bool back = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
      switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
          handled = true;
          // Shift+Tab and Backtab move back, while Tab, Return and Enter move forward. The grid's
          // closeEditor turns the hint into a row move.
          CommitAndClose(editor, back ? EditPreviousItem : EditNextItem);
          break;
        case Qt::Key_Escape:
          handled = true;
          // Escape closes the editor without committing.
          emit closeEditor(editor, RevertModelCache);
          break;
        default: break;
      }
    });
    return handled;
  }
  if (event->type() == QEvent::FocusOut) {
    Guard([&] {
      // Focus lost while the grid is closing the editor, or lost to a popup, does not count as
      // leaving the cell.
      if (closing_ || static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return;
      // The absence list is a window of its own whose parent is the editor:
      // the focus moving into it (whatever reason the platform gives) is no
      // leaving of the editor.
      for (const QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget())
        if (w == editor) return;
      if (QApplication::activePopupWidget() != nullptr) return;
      // The focus is on its way elsewhere: a refused cell is opened again
      // once that move is done.
      CommitAndClose(editor, NoHint, true);
    });
    // Returning false lets the editor itself still receive the focus-out.
    return false;
  }
  return QStyledItemDelegate::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the grid

TIngavePuntenGrid::TIngavePuntenGrid(QWidget* parent) : QTableView(parent), delegate_(new TIngavePuntenDelegate(this)) {
  setObjectName("GPunten");
  setItemDelegate(delegate_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                  QAbstractItemView::EditKeyPressed);
  // Tab key navigation is on, but keyPressEvent turns Tab into a move to the next row.
  setTabKeyNavigation(true);
  setWordWrap(false);
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setHighlightSections(false);
  connect(delegate_, &TIngavePuntenDelegate::refused, this, [this](const QPersistentModelIndex& index, bool later) {
    // A refusal from Tab or Enter reopens the cell at once. A refusal from a focus-out waits one
    // turn of the event loop, until the focus has landed.
    if (!later) {
      Guard([&] { ReopenCell(index); });
      return;
    }
    QTimer::singleShot(0, this, [this, index] { Guard([&] { ReopenCell(index); }); });
  });
}

void TIngavePuntenGrid::ReopenCell(const QModelIndex& index) {
  const TMediatorIngavePunten* mediator = Mediator();
  if (!index.isValid() || mediator == nullptr || mediator->Closed() || index.model() != mediator) return;
  // An editor still open elsewhere is dropped without committing before this cell reopens.
  if (delegate_->OpenEditor() != nullptr) DiscardEditor();
  setCurrentIndex(index);
  edit(index);
  QWidget* editor = delegate_->OpenEditor();
  if (editor == nullptr) return;
  QWidget* input = editor->focusProxy() != nullptr ? editor->focusProxy() : editor;
  input->setFocus(Qt::OtherFocusReason);
  // The former text is selected, so the correction replaces it.
  if (auto* line = qobject_cast<QLineEdit*>(input)) line->selectAll();
}

void TIngavePuntenGrid::OpenAfwezigList(const QModelIndex& index) {
  const TMediatorIngavePunten* mediator = Mediator();
  if (!index.isValid() || mediator == nullptr || index.column() != TMediatorIngavePunten::colAfwezig ||
      !(mediator->flags(index) & Qt::ItemIsEditable))
    return;
  if (delegate_->OpenEditor() == nullptr || delegate_->editorIndex_ != index) {
    // Another cell's editor is committed first, and if that commit is refused the list does not
    // open.
    if (delegate_->OpenEditor() != nullptr && !CommitEditor()) return;
    setCurrentIndex(index);
    edit(index);
  }
  if (auto* combo = qobject_cast<QComboBox*>(delegate_->OpenEditor())) {
    combo->setFocus(Qt::OtherFocusReason);
    combo->showPopup();
  }
}

void TIngavePuntenGrid::StartTyping(const QModelIndex& index, const QString& text) {
  const TMediatorIngavePunten* mediator = Mediator();
  if (!index.isValid() || mediator == nullptr || !(mediator->flags(index) & Qt::ItemIsEditable)) return;
  setCurrentIndex(index);
  // The typed text replaces the cell's text with the cursor at the end and nothing selected, so
  // further keys append to it.
  edit(index);
  auto* line = qobject_cast<QLineEdit*>(delegate_->OpenEditor());
  if (line == nullptr) return;
  line->setFocus(Qt::OtherFocusReason);
  line->setText(text);
  line->deselect();
  line->end(false);
}

void TIngavePuntenGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  // A click on an absence code opens its list: the code is chosen, never typed.
  Guard([&] {
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // The base release handling runs first; the list opens only when the clicked cell is the
    // current one.
    if (index.isValid() && index == currentIndex()) OpenAfwezigList(index);
  });
}

TMediatorIngavePunten* TIngavePuntenGrid::Mediator() const { return qobject_cast<TMediatorIngavePunten*>(model()); }

bool TIngavePuntenGrid::FiltersPuntKeys() const {
  const TMediatorIngavePunten* mediator = Mediator();
  return mediator != nullptr && mediator->Toets() != nullptr && mediator->Toets()->ValueType() == vtNumerical;
}

bool TIngavePuntenGrid::AcceptsPuntKey(const QKeyEvent& event) {
  // Shortcuts (copy, undo, select all) are no typed characters.
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return true;
  const QString text = event.text();
  // Keys without text, such as arrows and function keys, pass.
  if (text.isEmpty()) return true;
  const char16_t c = text.at(0).unicode();
  // Digits, both separators, space and a few control characters pass. A minus sign or a letter is
  // dropped.
  if (c >= u'0' && c <= u'9') return true;
  switch (c) {
    case u'.':
    case u',':
    case u' ':
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
    case 27: return true;
    default: return false;
  }
}

// With no editor open this returns true.
bool TIngavePuntenGrid::CommitEditor() { return delegate_->CommitAndClose(delegate_->OpenEditor(), QAbstractItemDelegate::NoHint); }

void TIngavePuntenGrid::DiscardEditor() {
  // RevertModelCache closes the editor without writing its text.
  if (QWidget* editor = delegate_->OpenEditor()) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void TIngavePuntenGrid::PasteOpmerking() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  TMediatorIngavePunten* mediator = Mediator();
  // Paste fills the comment of the current row, whichever column is current.
  if (mime == nullptr || !mime->hasText() || mediator == nullptr || mediator->Closed()) return;
  TDisplayPuntenIngave* row = mediator->Row(currentIndex().row());
  if (row == nullptr) return;
  // A comment holds at most 255 characters, however it arrives.
  row->SetOpmerking(CutCharacters(mime->text(), kOpmerkingMaxLength).toStdString());
}

void TIngavePuntenGrid::moveRow(int delta) {
  const QModelIndex current = currentIndex();
  if (model() == nullptr || !current.isValid()) return;
  // The target row is clamped to the first and last row, and the column is kept.
  const int row = std::clamp(current.row() + delta, 0, model()->rowCount() - 1);
  setCurrentIndex(model()->index(row, current.column()));
}

void TIngavePuntenGrid::keyPressEvent(QKeyEvent* event) {
  Guard([&] {
    // Outside editing, F4 or Alt+Down on an absence cell opens its list and paste sets the
    // comment. Return, Enter and Tab move down a row, and Shift+Tab or Backtab move up.
    if (state() != QAbstractItemView::EditingState) {
      const bool listKey = event->key() == Qt::Key_F4 ||
                           (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
      if (listKey && currentIndex().column() == TMediatorIngavePunten::colAfwezig) {
        OpenAfwezigList(currentIndex());
        event->accept();
        return;
      }
      if (event->matches(QKeySequence::Paste)) {
        PasteOpmerking();
        event->accept();
        return;
      }
      if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        switch (event->key()) {
          case Qt::Key_Return:
          case Qt::Key_Enter:
          case Qt::Key_Tab:
            moveRow(event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier) ? -1 : 1);
            event->accept();
            return;
          case Qt::Key_Backtab:
            moveRow(-1);
            event->accept();
            return;
          default: break;
        }
      }
      // In the columns before the absence column, a rejected key is swallowed, so it cannot open a
      // point editor through AnyKeyPressed.
      if (FiltersPuntKeys() && currentIndex().column() < TMediatorIngavePunten::colAfwezig && !AcceptsPuntKey(*event)) {
        event->accept();
        return;
      }
    }
    QTableView::keyPressEvent(event);
  });
}

void TIngavePuntenGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // closing_ is raised, so the editor's focus-out during closing does not commit again. Its
  // earlier value is put back, so nested closes still work.
  const bool wasClosing = delegate_->closing_;
  delegate_->closing_ = true;
  Guard([&] {
    if (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem) {
      // Next and previous move a row, not a column, just as keyPressEvent does.
      QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
      moveRow(hint == QAbstractItemDelegate::EditNextItem ? 1 : -1);
      return;
    }
    QTableView::closeEditor(editor, hint);
  });
  delegate_->closing_ = wasClosing;
}

// ---------------------------------------------------------------- the dialog

TIngavePuntenForm::TIngavePuntenForm(QWidget* parent)
    : QDialog(parent), actions_(new TActionList(this)) {
  setObjectName("IngavePuntenForm");
  setWindowTitle("Ingave beoordeling");
  resize(780, 560);

  aHerberekenen_ = new QAction("Punt herberekenen", this);
  aHerberekenen_->setObjectName("AHerberekenen");
  aDefault_ = new QAction("&Standaard", this);
  aDefault_->setObjectName("ADefault");
  actions_->Add(aHerberekenen_, [this] { return canHerberekenen(); }, [this] { AHerberekenenExecute(); });
  // Only a number can be a default point.
  actions_->Add(aDefault_, [this] { return toets_ != nullptr && toets_->ValueType() == vtNumerical; },
                [this] { ADefaultExecute(); });

  auto* layout = new QVBoxLayout(this);

  auto* pHoofding = new QWidget(this);
  pHoofding->setObjectName("PHoofding");
  auto* header = new QGridLayout(pHoofding);
  header->setContentsMargins(0, 0, 0, 0);
  lToets_ = new QLabel(pHoofding);
  lToets_->setObjectName("LToets");
  QFont large = lToets_->font();
  large.setPointSizeF(large.pointSizeF() * 1.5);
  large.setBold(true);
  lToets_->setFont(large);
  lType_ = new QLabel(pHoofding);
  lType_->setObjectName("LType");
  lPunten_ = new QLabel(pHoofding);
  lPunten_->setObjectName("LPunten");
  lCompetenties_ = new QLabel(pHoofding);
  lCompetenties_->setObjectName("LCompetenties");
  lCompetenties_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lCompetenties_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bDefault_ = new QPushButton(pHoofding);
  bDefault_->setObjectName("BDefault");
  bDefault_->setAutoDefault(false);
  BindButton(bDefault_, aDefault_);
  header->addWidget(lToets_, 0, 0, 1, 3);
  header->addWidget(lType_, 1, 0);
  header->addWidget(lPunten_, 2, 0);
  header->addWidget(lCompetenties_, 2, 1);
  header->addWidget(bDefault_, 1, 2, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
  header->setColumnStretch(1, 1);
  layout->addWidget(pHoofding);

  gPunten_ = new TIngavePuntenGrid(this);
  layout->addWidget(gPunten_, 1);
  connect(gPunten_->Delegate(), &TIngavePuntenDelegate::commentButtonClicked, this,
          [this](int row) { Guard([this, row] { EditOpmerking(row); }); });

  auto* pKnoppen = new QWidget(this);
  pKnoppen->setObjectName("PKnoppen");
  auto* bottom = new QHBoxLayout(pKnoppen);
  bottom->setContentsMargins(0, 0, 0, 0);
  llGemiddelde_ = new QLabel("Gemiddelde: ", pKnoppen);
  llGemiddelde_->setObjectName("LLGemiddelde");
  lGemiddelde_ = new QLabel(pKnoppen);
  lGemiddelde_->setObjectName("LGemiddelde");
  llMediaan_ = new QLabel("Mediaan: ", pKnoppen);
  llMediaan_->setObjectName("LLMediaan");
  lMediaan_ = new QLabel(pKnoppen);
  lMediaan_->setObjectName("LMediaan");
  butHerberekenen_ = new QPushButton(pKnoppen);
  butHerberekenen_->setObjectName("ButHerberekenen");
  butHerberekenen_->setAutoDefault(false);
  BindButton(butHerberekenen_, aHerberekenen_);
  butAnnuleren_ = new QPushButton(NotiloIcon("cancel"), "&Annuleren", pKnoppen);
  butAnnuleren_->setObjectName("ButAnnuleren");
  butAnnuleren_->setAutoDefault(false);
  butOK_ = new QPushButton(NotiloIcon("ok"), "&OK", pKnoppen);
  butOK_->setObjectName("ButOK");
  butOK_->setDefault(true);
  bottom->addWidget(llGemiddelde_);
  bottom->addWidget(lGemiddelde_);
  bottom->addSpacing(16);
  bottom->addWidget(llMediaan_);
  bottom->addWidget(lMediaan_);
  bottom->addStretch(1);
  bottom->addWidget(butHerberekenen_);
  bottom->addWidget(butAnnuleren_);
  bottom->addWidget(butOK_);
  layout->addWidget(pKnoppen);
  connect(butOK_, &QPushButton::clicked, this, [this] { Guard([this] { accept(); }); });
  connect(butAnnuleren_, &QPushButton::clicked, this, [this] { Guard([this] { reject(); }); });

  setTabOrder(gPunten_, butOK_);
  setTabOrder(butOK_, butAnnuleren_);
  setTabOrder(butAnnuleren_, butHerberekenen_);
  setTabOrder(butHerberekenen_, bDefault_);

  if (const TNotilo* notilo = GNotilo()) {
    const int height = notilo->Configuratie()->RowHeight();
    // Row height comes from the configuration; the minimum section size is lowered when needed so
    // that height is allowed.
    gPunten_->verticalHeader()->setMinimumSectionSize(std::min(height, gPunten_->verticalHeader()->minimumSectionSize()));
    gPunten_->verticalHeader()->setDefaultSectionSize(height);
  }
  // A whole class in view, where the screen allows it.
  SetupForm(this)->SetScreenShare(0.5, 0.9);
}

TIngavePuntenForm::~TIngavePuntenForm() {
  // A dialog that ends without OK or Annuleren leaves nothing unsaved behind.
  if (stillOpen_) Guard([this] { CancelChanges(); });
  // The rows and everything watching them go when the dialog is destroyed.
  clearRows();
}

void TIngavePuntenForm::clearRows() {
  // The grid lets go of the model first. Then the label views and the mediator go before the rows
  // they watch, and the statistics are detached from each row before rows and statistics are
  // freed.
  gPunten_->setModel(nullptr);
  gemiddeldeView_.reset();
  mediaanView_.reset();
  mediator_.reset();
  if (statistieken_ && rows_)
    for (int i = 0; i < rows_->Count(); ++i) rows_->Items(i)->DetachObserver(statistieken_.get());
  kept_.clear();
  rows_.reset();
  statistieken_.reset();
}

void TIngavePuntenForm::SetToets(TBaseToets* toets) {
  // The same test again keeps the rows, unsaved edits included.
  if (toets == toets_) return;
  clearRows();
  toets_ = toets;
  if (toets_ == nullptr) return;
  fillHeader();
  fillRows();
  actions_->UpdateActions();
}

void TIngavePuntenForm::fillHeader() {
  std::string title;
  // Entered and calculated columns get different header lines. A column of neither kind leaves the
  // title empty, so the label is empty too.
  if (const auto* ingave = dynamic_cast<const TIngaveToets*>(toets_)) {
    const TTypeBeoordeling* type = ingave->TypeBeoordeling();
    lType_->setText(Q(Format("Type beoordeling: %s", type ? type->Omschrijving().c_str() : "")));
    lPunten_->setText(Q("Maximum: " + FormatDecimals(ingave->Maximum(), 1) +
                        "  Gewenst: " + FormatDecimals(ingave->Gewenst(), 1)));
    lCompetenties_->setText(Q("Competenties: " + ReplaceLineBreaks(ingave->Competenties())));
    title = "Ingave beoordeling voor: %s, %s, %s";
  } else if (const auto* bereken = dynamic_cast<const TBerekenToets*>(toets_)) {
    lType_->setText(Q("Formule: " + bereken->Formule()));
    lPunten_->setText(Q("Maximum: " + FormatDecimals(bereken->Maximum(), 1)));
    lCompetenties_->setText(QString());
    title = "Aanpassing beoordeling voor: %s, %s, %s";
  }
  // Recalculation is offered only for calculated columns.
  aHerberekenen_->setVisible(dynamic_cast<const TBerekenToets*>(toets_) != nullptr);
  const std::string datum = FormatDateTime(RegionalSettings().ShortDateFormat, toets_->Datum());
  std::string text = title;
  // Each "%s" is replaced in turn by the date, the code and the description.
  for (const std::string& part : {datum, toets_->Code(), toets_->Omschrijving()}) {
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, part);
  }
  lToets_->setText(Q(text));
}

void TIngavePuntenForm::fillRows() {
  rows_ = std::make_unique<TBaseObjectList>();
  // Statistics exist only for numerical columns, and they watch every row.
  if (toets_->ValueType() == vtNumerical) statistieken_ = std::make_unique<TDisplayPuntenIngaveGemiddelde>();
  TGroep* groep = toets_->Groep();
  if (groep != nullptr) {
    const TNotilo* notilo = GNotilo();
    const TLeerlingSort sort = notilo != nullptr ? notilo->Configuratie()->LeerlingSort() : lsNaam;
    for (const auto& [key, lid] : GetSortedLeden(*groep->Leden(), sort)) {
      // Members without a pupil, or not in the group on the column's date, get no row.
      if (lid->Leerling() == nullptr || !BelongsOnDate(*lid, toets_->Datum())) continue;
      auto row = std::make_unique<TDisplayPuntenIngave>();
      row->Toets = toets_;
      row->Leerling = lid->Leerling();
      row->Lid = lid;
      // The row takes the point the group holds for this pupil and column, which may be none.
      row->SetPunt(groep->Punten()->FindPunt(lid->Leerling(), toets_));
      if (statistieken_) row->AttachObserver(statistieken_.get());
      rows_->Add(std::move(row));
    }
  }
  if (statistieken_) statistieken_->SetPunten(rows_.get());

  mediator_ = std::make_unique<TMediatorIngavePunten>(rows_.get(), toets_);
  // The mediator uses the statistics to refuse a point that would push the column's sum out of
  // range.
  mediator_->SetStatistieken(statistieken_.get());
  gPunten_->setModel(mediator_.get());
  QHeaderView* header = gPunten_->horizontalHeader();
  for (int c = 0; c < TMediatorIngavePunten::colOpmerking; ++c) {
    header->setSectionResizeMode(c, QHeaderView::Fixed);
    gPunten_->setColumnWidth(c, kWidths[c]);
  }
  // The comment column gets the rest of the viewport, at least 200 pixels; the other widths are
  // fixed.
  gPunten_->setColumnWidth(TMediatorIngavePunten::colOpmerking, std::max(200, gPunten_->viewport()->width() - 350));

  const bool withStatistics = statistieken_ != nullptr;
  for (QLabel* label : {llGemiddelde_, lGemiddelde_, llMediaan_, lMediaan_}) label->setVisible(withStatistics);
  if (withStatistics) {
    auto bind = [this](std::unique_ptr<TtiStaticTextMediatorView>& view, QLabel* label, const char* property) {
      view = std::make_unique<TtiStaticTextMediatorView>();
      view->SetFieldName(property);
      view->SetView(label);
      view->SetSubject(statistieken_.get());
      view->SetActive(true);
    };
    bind(mediaanView_, lMediaan_, "Mediaan");
    bind(gemiddeldeView_, lGemiddelde_, "Gemiddelde");
  }
}

void TIngavePuntenForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Guard([this] {
    // The teacher starts typing points at once.
    if (mediator_ && mediator_->rowCount() > 0 && !gPunten_->currentIndex().isValid())
      gPunten_->setCurrentIndex(mediator_->index(0, TMediatorIngavePunten::colPunt));
    gPunten_->setFocus();
    // Typing on the points window's cell opened the dialog: the typed text
    // goes on in that pupil's point.
    const int row = mediator_ ? mediator_->RowOf(startLeerling_) : -1;
    if (row >= 0 && !startText_.isEmpty()) {
      // Once the dialog is up and active, so that its activation does not
      // select the typed text for replacing.
      const QModelIndex index = mediator_->index(row, TMediatorIngavePunten::colPunt);
      QTimer::singleShot(0, this, [this, index, text = startText_] {
        Guard([&] {
          activateWindow();
          gPunten_->StartTyping(index, text);
        });
      });
    }
    // The start values apply only to the first show.
    startLeerling_ = nullptr;
    startText_.clear();
  });
}

TDisplayPuntenIngave* TIngavePuntenForm::currentRow() const {
  return mediator_ ? mediator_->Row(gPunten_->currentIndex().row()) : nullptr;
}

bool TIngavePuntenForm::canHerberekenen() const {
  if (dynamic_cast<const TBerekenToets*>(toets_) == nullptr) return false;
  const TDisplayPuntenIngave* row = currentRow();
  const auto* punt = dynamic_cast<const TBerekenPunt*>(row ? row->Punt() : nullptr);
  // Only a calculated point that was still typed by hand (TochIngegeven) can be recalculated.
  return punt != nullptr && punt->TochIngegeven();
}

void TIngavePuntenForm::AHerberekenenExecute() {
  // An open editor is committed first, and a refused value stops the recalculation.
  if (!gPunten_->CommitEditor()) return;
  TDisplayPuntenIngave* row = currentRow();
  auto* punt = dynamic_cast<TBerekenPunt*>(row ? row->Punt() : nullptr);
  if (punt == nullptr || !punt->TochIngegeven()) return;
  punt->SetTochIngegeven(false);
  punt->Recalculate();
  // The notice lets the grid and the statistics see the recalculated value.
  row->NotifyObservers();
  gPunten_->viewport()->update();
  actions_->UpdateActions();
}

void TIngavePuntenForm::ADefaultExecute() {
  if (toets_ == nullptr || !rows_ || !gPunten_->CommitEditor()) return;
  std::string answer;
  if (!InputQuery("Standaard waarde", "Standaard waarde voor lege punten", answer)) return;
  TFixed value;
  // A text that is no number is refused rather than read as 0.
  const bool number = TFixed::TryParse(Trim(answer), value, RegionalSettings().DecimalSeparator);
  // For example, with maximum 20 the answers "25", "-1" and "abc" are all refused with the range
  // message.
  if (!number || value < TFixed() || value > toets_->Maximum()) {
    ShowMessage("Standaardwaarde moet tussen " + FormatDecimals(TFixed(), 2) + " en " +
                FormatDecimals(toets_->Maximum(), 2) + " liggen...");
    return;
  }
  // Only rows with no point or an empty one get the default; typed points stay as they are.
  std::vector<TDisplayPuntenIngave*> empty;
  for (int i = 0; i < rows_->Count(); ++i) {
    auto* row = static_cast<TDisplayPuntenIngave*>(rows_->Items(i));
    if (row->Punt() == nullptr || row->Punt()->IsEmpty()) empty.push_back(row);
  }
  if (statistieken_) {
    std::vector<std::pair<const TDisplayPuntenIngave*, TFixed>> nieuw;
    for (const TDisplayPuntenIngave* row : empty) nieuw.emplace_back(row, value);
    // The sum is checked for all new values at once, so either every empty row gets the value or
    // none does.
    if (!statistieken_->SomPastMet(nieuw)) {
      ShowMessage(Format(kSomTeGroot, Trim(answer).c_str()));
      return;
    }
  }
  for (TDisplayPuntenIngave* row : empty) row->SetPuntAsFloat(value);
  gPunten_->viewport()->update();
}

void TIngavePuntenForm::EditOpmerking(int row) {
  TDisplayPuntenIngave* r = mediator_ ? mediator_->Row(row) : nullptr;
  if (r == nullptr || mediator_->Closed()) return;
  std::string text = r->Punt() ? r->Punt()->Commentaar() : std::string();
  if (!EditMemoText(text)) return;
  r->SetOpmerking(text);
  gPunten_->viewport()->update();
}

bool TIngavePuntenForm::SavePunten() {
  const auto rowAt = [this](int i) { return static_cast<TDisplayPuntenIngave*>(rows_->Items(i)); };
  bool changed = false;
  for (int i = 0; rows_ && i < rows_->Count(); ++i)
    changed = changed || (rowAt(i)->Punt() != nullptr && rowAt(i)->Punt()->Dirty());
  if (changed && toets_ != nullptr) {
    // The totals that show these points are stored as no longer sent before
    // any point is: the store never holds a total marked sent whose points
    // differ from what was sent.
    TSaveSeries marks("De punten konden niet bewaard worden.");
    UnmarkAndSaveDependents(*toets_, marks);
    // If the dependents could not be unmarked, no point is saved, and every dirty pupil is named
    // as not tried.
    if (marks.Failed()) {
      for (int i = 0; i < rows_->Count(); ++i)
        if (rowAt(i)->Punt() != nullptr && rowAt(i)->Punt()->Dirty()) marks.NotTried(rowAt(i)->GetLeerlingOmschrijving());
      // This OK ends here: the marks it stored count from their commit on.
      marks.Commit();
      // unsaved_ keeps the names of what was not stored.
      unsaved_ = marks.NotStored();
      marks.Report();
      return false;
    }
  }
  // Deletions first: a new point must not take an ID that a deletion still
  // finishing (its earlier reply lost) holds.
  std::vector<int> order;
  // Two passes put the rows whose deletion outcome is unknown first, then the rest, each row once.
  for (int pass = 0; pass < 2 && rows_; ++pass)
    for (int i = 0; i < rows_->Count(); ++i)
      if (rowAt(i)->Punt() != nullptr && rowAt(i)->Punt()->DeleteOutcomeUnknown() == (pass == 0))
        order.push_back(i);
  for (std::size_t k = 0; k < order.size(); ++k) {
    TDisplayPuntenIngave* row = rowAt(order[k]);
    // Whether the row had changes is read before its save.
    const bool dirty = row->Punt()->Dirty();
    TSaveSeries series("De punten konden niet bewaard worden.");
    const bool stored = series.Save(*row->Punt(), row->GetLeerlingOmschrijving());
    // Annuleren returns to what the store confirmed, and only that.
    row->KeepSavedPunt();
    if (!stored) {
      // The server is likely out of reach: the rest is not tried. What was
      // not stored stays typed in the dialog, named, for the next OK.
      for (std::size_t j = k + 1; j < order.size(); ++j) {
        TDisplayPuntenIngave* rest = rowAt(order[j]);
        if (rest->Punt() != nullptr && rest->Punt()->Dirty()) series.NotTried(rest->GetLeerlingOmschrijving());
      }
      // This OK ends here: what it stored counts from its commit on, and a
      // failed commit takes it all back, named with the rest.
      if (!series.Commit()) {
        // The rows stored earlier in this OK that are dirty again are named too.
        for (std::size_t j = 0; j < k; ++j) {
          TDisplayPuntenIngave* before = rowAt(order[j]);
          if (before->Punt() != nullptr && before->Punt()->Dirty()) series.NotTried(before->GetLeerlingOmschrijving());
        }
      }
      unsaved_ = series.NotStored();
      series.Report();
      return false;
    }
    if (dirty) {
      saved_ = true;
      // kept_ collects rows whose changed point the store holds, for the question that Annuleren
      // asks.
      if (row->Punt() != nullptr && row->Punt()->SaveOutcome() == soStored) kept_.push_back(row);
    }
  }
  // Any OK that gets this far counts as saved, even with nothing changed, so ShowIngavePunten
  // marks the column for synchronisation.
  saved_ = true;
  unsaved_.clear();
  // From here on, destroying the dialog restores nothing.
  stillOpen_ = false;
  return true;
}

void TIngavePuntenForm::CancelChanges() {
  std::vector<TDisplayPuntenIngave*> toSend;
  for (int i = 0; rows_ && i < rows_->Count(); ++i) {
    auto* row = static_cast<TDisplayPuntenIngave*>(rows_->Items(i));
    // Every row goes back to its kept point, and the rows whose restore must still reach the store
    // are collected.
    row->RestorePunt();
    if (row->AwaitsRestoreSave()) toSend.push_back(row);
  }
  stillOpen_ = false;
  // What the store may hold differs from what was restored: the restored
  // values go there too, so that it holds what the grid shows. What fails
  // waits, marked, for the next save.
  TSaveSeries series("De herstelde punten konden niet bewaard worden.");
  std::vector<TDisplayPuntenIngave*> sent;
  for (TDisplayPuntenIngave* row : toSend) {
    // After the first failure the remaining rows are only named.
    if (series.Failed()) {
      series.NotTried(row->GetLeerlingOmschrijving());
    } else if (series.Save(*row->Punt(), row->GetLeerlingOmschrijving())) {
      sent.push_back(row);
    }
  }
  // A point the store deleted leaves the gradebook only once the deletion is
  // committed; after a failed commit it awaits its save again.
  if (!sent.empty()) series.Commit();
  // Only rows whose save went through take the restored state as saved.
  for (TDisplayPuntenIngave* row : sent) row->RestoreSaved();
  series.Report();
}

bool TIngavePuntenForm::HasChanges() const {
  for (int i = 0; rows_ && i < rows_->Count(); ++i)
    if (static_cast<TDisplayPuntenIngave*>(rows_->Items(i))->IsGewijzigd()) return true;
  return false;
}

void TIngavePuntenForm::accept() {
  if (stillOpen_) {
    bool refused = false;
    Guard([&] { refused = !gPunten_->CommitEditor(); });
    // A refused typed point keeps the dialog open on its cell.
    if (refused) return;
    // A failing save is shown and keeps the dialog open on what was not
    // stored; what was saved before it stays saved.
    bool stored = false;
    if (!Guard([&] { stored = SavePunten(); }) || !stored) return;
    // The model is closed before accept, so editors closing with the dialog write nothing.
    if (mediator_) mediator_->Close();
  }
  QDialog::accept();
}

void TIngavePuntenForm::reject() {
  if (stillOpen_) {
    bool keep = false;
    Guard([&] {
      // One key must not throw away a class's marks: Enter keeps them.
      const bool changed = HasChanges() || gPunten_->Delegate()->HasTypedText();
      // Points an earlier OK stored stay as stored; the question says so of
      // those the store still holds (a failed commit took others back).
      std::vector<std::string> names;
      std::unordered_set<const TDisplayPuntenIngave*> named;
      for (const TDisplayPuntenIngave* row : kept_)
        if (named.insert(row).second && row->Punt() != nullptr && row->Punt()->SaveOutcome() == soStored)
          names.push_back(row->GetLeerlingOmschrijving());
      const std::string kept =
          names.empty() ? std::string()
                        : Format("De punten van %s werden al bewaard; die blijven zoals ze bewaard werden.\r\n",
                                 ShortNameList(names).c_str());
      // The default answer is No, and any answer but Yes keeps the changes with the dialog open.
      keep = changed && MessageDlg("Wijzigingen ongedaan maken",
                                   "De punten, afwezigheidscodes of opmerkingen werden gewijzigd.\r\n" + kept +
                                       "Wilt u deze wijzigingen ongedaan maken?",
                                   mtConfirmation, {ButtonYes(), ButtonNo()}, mrNo, std::string()) != mrYes;
      if (keep) return;
      // The open editor is dropped, not committed, before the restore.
      gPunten_->DiscardEditor();
      if (mediator_) mediator_->Close();
      CancelChanges();
    });
    if (keep) return;
    // The restore is done, so the destructor will not run it again.
    stillOpen_ = false;
  }
  QDialog::reject();
}

void TIngavePuntenForm::StartWith(const TLeerling* leerling, const QString& typed) {
  startLeerling_ = leerling;
  startText_ = typed;
}

bool ShowIngavePunten(TBaseToets* toets, QWidget* parent, const TLeerling* leerling, const QString& typed) {
  // A column that is being deleted opens no dialog.
  if (toets != nullptr && IsDeletedState(*toets)) {
    ShowMessage(kKolomWordtVerwijderd);
    return false;
  }
  TIngavePuntenForm form(parent != nullptr ? parent : DialogParent());
  form.SetToets(toets);
  form.StartWith(leerling, typed);
  form.exec();
  const bool saved = form.Saved();
  // A saved dialog marks the column as needing synchronisation.
  if (saved && toets != nullptr) toets->SetSynchronisatieNodig(true);
  return saved;
}

}  // namespace notilo
