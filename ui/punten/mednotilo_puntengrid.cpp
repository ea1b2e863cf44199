/*
 * Keeps a points grid drawn and current. A grid mediator owns one column mediator per grid column,
 * and each column owns one cell mediator per row: row 0 is the header and row r shows member r-1.
 * Columns 0 to 2 show the members, and each further column shows one test that the filter lets
 * through. The grid's prepare and draw callbacks ask the cell at a given column and row for its
 * colours and text. Point cells observe their point; on a change they go stale, repaint and report
 * to the grid mediator, which widens the column and refreshes the header and the dependent
 * computed columns. The mediator also observes the member list, the test list, the filter and each
 * test; changes to these insert or drop columns or rebuild the grid, and point cells of cleared
 * columns wait in a spare pool for reuse.
 */
#include "ui/punten/mednotilo_puntengrid.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "base/format.h"
#include "core/mdldisplay.h"
#include "ui/common/colors.h"
#include "ui/common/guitools.h"

namespace notilo {

// Margin added to a cell's text width, passed through ScaleY where it is used; each grid
// mediator's constructor assigns it again, so all grids share the last value.
int CellMargin = 16;

namespace {

// Lower bound for an auto-sized column, so a column whose cells all report width 0 (no text) is
// still 30 wide.
constexpr int kMinColumnWidth = 30;

// Configured colour by index; clNone when there is no notilo or no configuration, which OrWindow
// then turns into the window colour.
int32_t GradebookKleur(int index) {
  TNotilo* notilo = GNotilo();
  if (notilo == nullptr || notilo->Configuratie() == nullptr) return clNone;
  return notilo->Configuratie()->GetKleur(index);
}

// A missing configured or type colour paints as the plain window background.
int32_t OrWindow(int32_t color) { return color == clNone ? clWindow : color; }

// The colour of the test's assessment type, or clNone when it has none.
int32_t TypeKleur(const TBaseToets& toets) {
  return toets.TypeBeoordeling() != nullptr ? toets.TypeBeoordeling()->Kleur() : clNone;
}

// A point that is missing or in a deleted state is treated as no point at all, both for lookup and
// for observation.
bool CountsAsPunt(const TBasePunt* punt) { return punt != nullptr && !IsDeletedState(*punt); }

// Relative luminance as contrast measures for the eye use it.
double Luminance(const QColor& color) {
  // Each channel, from 0 to 1, is made linear: up to 0.03928 it is divided by 12.92, above that it
  // follows the 2.4 power curve; pure red gives 0.2126, white gives 1.
  auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// Ranges from 1 (equal luminance) to 21 (black on white: 1.05 / 0.05); the 0.05 keeps black's
// luminance of 0 from dividing by zero.
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Example: a red frame on a white fill gives 1.05 / 0.2626, about 4.0, so red stays; on a red fill
// the ratio is 1, black gives 5.25 against white's 4.0, so the frame turns black.
QColor FrameColorOn(const QColor& fill, const QColor& frame) {
  // 3:1 is what a line needs to stand out; below it black or white, whichever shows more.
  if (Contrast(fill, frame) >= 3.0) return frame;
  return Contrast(fill, Qt::black) >= Contrast(fill, Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
}

// Maps the colour codes onto the grid's palette: window and none become Base, button face becomes
// Button, and any other code goes through fromTColor; without a grid the default QPalette is used.
QColor GridColor(int32_t color, const QWidget* grid) {
  const QPalette palette = grid != nullptr ? grid->palette() : QPalette();
  if (color == clWindow || color == clNone) return palette.color(QPalette::Base);
  if (color == clBtnFace) return palette.color(QPalette::Button);
  return fromTColor(color, grid);
}

// Rebuild puts kinds 1, 2 and 0 in columns 0 to 2, so these read Klas, Nr., Leerling from left to
// right; an unknown kind gets an empty caption.
const char* LeerlingColumnCaption(int kind) {
  switch (kind) {
    case 0: return "Leerling";
    case 1: return "Klas";
    case 2: return "Nr.";
    default: return "";
  }
}

// ---------------------------------------------------------------- cells

void TGridCellMediator::Invalidate() {
  // Inactive cells never repaint, which is what lets Rebuild create cells quietly and switch them
  // on at the end.
  if (!Active || gridMediator_ == nullptr || gridMediator_->Grid() == nullptr) return;
  gridMediator_->Grid()->InvalidateCell(Col, Row);
}

// Frames the selected column: only a cell of the grid's current column draws. Each row draws both
// sides, row 0 adds the top edge and the last row the bottom edge. Example: rect.left 100 and
// width 50 give left 102 and right 148, then 101 and 147 after the one-pixel shift.
void TGridCellMediator::DrawColumnFrame(TGridCanvas& canvas, const QRect& rect) {
  TDrawGrid* grid = gridMediator_ != nullptr ? gridMediator_->Grid() : nullptr;
  if (grid == nullptr || grid->Col() != Col) return;
  const int lastRow = grid->RowCount() - 1;
  // Edges as the grid's canvas knows them: right and bottom exclusive.
  int left = rect.left() + 2;
  int right = rect.left() + rect.width() - 2;
  int top = rect.top();
  int bottom = rect.top() + rect.height();
  // The header insets the lines by 1 and the last row by 3, at top and bottom, so the 2-pixel
  // lines of these rows stay inside the cell.
  if (Row == 0) {
    top += 1;
    bottom -= 1;
  } else if (Row == lastRow) {
    top += 3;
    bottom -= 3;
  }
  left -= 1;
  right -= 1;
  canvas.PenWidth = 2;
  // Palette red, swapped for black or white when it is too close to the fill that PrepareCanvas
  // put in BrushColor.
  canvas.PenColor = FrameColorOn(canvas.BrushColor, GridColor(clRed, grid));
  canvas.Line(left, top, left, bottom);
  canvas.Line(right, top, right, bottom);
  if (Row == 0) canvas.Line(left, top, right, top);
  if (Row == lastRow) canvas.Line(left, bottom, right, bottom);
}

// Text starts 4 px from the left and is centred vertically by its measured height; example: a rect
// at top 0 with height 60 and a text 40 high gives y = 10. Without a grid the height counts as 0.
void TGridCellMediator::DrawCell(TGridCanvas& canvas, const QRect& rect) {
  canvas.FillRect(rect);
  const std::string text = GetText();
  TDrawGrid* grid = gridMediator_ != nullptr ? gridMediator_->Grid() : nullptr;
  const int height = grid != nullptr ? grid->TextHeight(text) : 0;
  const int x = rect.left() + 4;
  const int y = rect.top() + (rect.height() - height) / 2;
  canvas.TextRect(rect, x, y, text, GetTextStyle());
  // Drawn after the text, so the text never covers the frame.
  if (grid != nullptr && grid->Col() == Col) DrawColumnFrame(canvas, rect);
}

// Runs before DrawCell through the grid's prepare callback; the brush set here is what FillRect
// paints and what FrameColorOn checks against.
void TGridCellMediator::PrepareCanvas(TGridCanvas& canvas) {
  const QWidget* grid = gridMediator_ != nullptr ? gridMediator_->Grid() : nullptr;
  canvas.FontColor = GridColor(GetFontColor(), grid);
  canvas.BrushColor = GridColor(GetColor(), grid);
}

// Base style: centred both ways, several lines allowed, neither clipped nor wrapped, and not
// opaque, so the fill from PrepareCanvas shows behind the text.
TTextStyle TGridCellMediator::GetTextStyle() const {
  TTextStyle style;
  style.Alignment = Qt::AlignHCenter;
  style.Layout = Qt::AlignVCenter;
  style.SingleLine = false;
  style.Clipping = false;
  style.Wordbreak = false;
  style.Opaque = false;
  return style;
}

int32_t TGridCellMediator::GetColor() { return clWindow; }

int32_t TGridCellMediator::GetFontColor() { return clBlack; }

// Placeholder showing the position, e.g. "(3,1)"; row headers fall back to it when their row has
// no pupil.
std::string TGridCellMediator::GetText() { return Format("(%d,%d)", Col, Row); }

// Base cells keep no member; row headers and point cells override this to bind their row's member.
void TGridCellMediator::BindLid(TBaseObjectList*) {}

// Scales the margin on each call; AutoSizeColumn scales it once and calls PreferredWidth directly.
int TGridCellMediator::GetPreferredWidth() { return PreferredWidth(ScaleY(CellMargin)); }

// Returns 0 without a grid or for empty text. A single line gives its width plus the margin;
// otherwise '\r' is removed, the text is split on '\n' and the widest line counts.
int TGridCellMediator::PreferredWidth(int margin) {
  TDrawGrid* grid = gridMediator_ != nullptr ? gridMediator_->Grid() : nullptr;
  if (grid == nullptr) return 0;
  const std::string text = GetText();
  if (text.empty()) return 0;
  if (text.find_first_of("\r\n") == std::string::npos) return grid->TextWidth(text) + margin;
  // The widest line in pixels: a line with fewer letters can still be wider.
  int widest = 0;
  for (const QString& line : QString::fromStdString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n')))
    widest = std::max(widest, grid->TextWidth(line.toStdString()));
  return widest + margin;
}

// ---------------------------------------------------------------- row headers

namespace {

// Row 0 is the header, so row r maps to member r-1; rows out of range and items that are not a
// TDisplayLid give null.
TDisplayLid* LidOfRow(TBaseObjectList* leden, int row) {
  if (leden == nullptr || row < 1 || row > leden->Count()) return nullptr;
  return dynamic_cast<TDisplayLid*>(leden->Items(row - 1));
}

}  // namespace

// Only kind 2, the class number, stays centred; names and class codes are left aligned.
TTextStyle TPuntRowHeaderMediator::GetTextStyle() const {
  TTextStyle style = TGridCellMediator::GetTextStyle();
  if (Kind != 2) style.Alignment = Qt::AlignLeft;
  return style;
}

// Kind 0 gives "surname first name", 1 the class code and 2 the class number.
std::string TPuntRowHeaderMediator::GetText() {
  if (Lid == nullptr || !Lid->HasLeerling()) return TGridCellMediator::GetText();
  switch (Kind) {
    case 0: return Lid->GetNaam() + " " + Lid->GetVoornaam();
    case 1: return Lid->GetKlasCode();
    case 2: return Lid->GetKlasnummer();
    default: return TGridCellMediator::GetText();
  }
}

void TPuntRowHeaderMediator::BindLid(TBaseObjectList* leden) { Lid = LidOfRow(leden, Row); }

// ---------------------------------------------------------------- column headers

int32_t TPuntColHeaderMediator::GetColor() {
  // A computed test with a report period takes configured colour 2 once forwarded and 4 before
  // that; without a period it takes 1. Other tests take their type colour, and a missing colour
  // becomes the window colour.
  if (Toets == nullptr) return clWindow;
  int32_t color = clNone;
  if (const auto* bereken = dynamic_cast<const TBerekenToets*>(Toets)) {
    if (bereken->HasRapportPeriode())
      color = GradebookKleur(bereken->Doorgestuurd() ? 2 : 4);
    else
      color = GradebookKleur(1);
  } else {
    color = TypeKleur(*Toets);
  }
  return OrWindow(color);
}

// Cached until marked stale. The text is the code, then the maximum on its own line, then a line
// with the average (empty when Gemiddelde gives none), which is why Rebuild makes the header row
// three lines high.
std::string TPuntColHeaderMediator::GetText() {
  if (Toets == nullptr) return "";
  if (!Stale) return text_;
  std::string text = Toets->Code();
  // The maximum line is only added for numerical tests whose maximum is above a default TFixed;
  // otherwise the text has two lines.
  if (Toets->ValueType() == vtNumerical && Toets->Maximum() > TFixed()) text += "\r\n" + FormatPunt(Toets->Maximum());
  text += "\r\n";
  if (TFixed average; Toets->Gemiddelde(average, true)) text += FormatPunt(average);
  text_ = text;
  Stale = false;
  return text_;
}

// ---------------------------------------------------------------- point cells

TPuntCellMediator::~TPuntCellMediator() {
  // Detaching here means the point never notifies a freed cell.
  if (punt_ != nullptr) punt_->DetachObserver(this);
}

// Moves the observation from the old point to the new one and repaints; the same point again
// changes nothing.
void TPuntCellMediator::setPunt(TBasePunt* punt) {
  if (punt == punt_) return;
  if (punt_ != nullptr) punt_->DetachObserver(this);
  punt_ = punt;
  if (punt_ != nullptr) punt_->AttachObserver(this);
  Stale = true;
  Invalidate();
}

// Finds the point of the row's pupil for this column's test among the member's group's points; any
// missing link, or a deleted point, leaves the cell without a point.
void TPuntCellMediator::LookupPunt() {
  TBasePunt* found = nullptr;
  TLid* lid = Lid != nullptr ? Lid->Lid() : nullptr;
  TLeerling* leerling = lid != nullptr ? lid->Leerling() : nullptr;
  TGroep* groep = lid != nullptr ? lid->Groep() : nullptr;
  if (leerling != nullptr && groep != nullptr && Toets != nullptr && groep->Punten() != nullptr) {
    found = groep->Punten()->FindPunt(leerling, Toets);
    if (!CountsAsPunt(found)) found = nullptr;
  }
  setPunt(found);
}

// Drops the point but keeps position, member and test until Reuse overwrites them; ReleaseCells
// calls it before a cell goes to the spare pool.
void TPuntCellMediator::Release() {
  if (punt_ != nullptr) punt_->DetachObserver(this);
  punt_ = nullptr;
}

// Readies a pooled cell for a new place; it stays inactive and stale until its column is activated
// by Rebuild or insertToetsColumn.
void TPuntCellMediator::Reuse(int col, int row, TDisplayLid* lid, TBaseToets* toets) {
  Release();
  Col = col;
  Row = row;
  Lid = lid;
  Toets = toets;
  Active = false;
  Stale = true;
  text_.clear();
}

// Re-reads both the member and its point, since the row may now show someone else.
void TPuntCellMediator::BindLid(TBaseObjectList* leden) {
  Lid = LidOfRow(leden, Row);
  LookupPunt();
}

// Handles only notices about the point this cell shows. On noFree it drops the pointer without
// detaching; a point that turned deleted is detached. Either way the cell goes stale, repaints and
// tells the grid mediator, which updates the header and the dependent columns.
void TPuntCellMediator::Update(TtiObject* subject, TNotifyOperation operation) {
  if (subject == nullptr || subject != punt_) return;
  if (operation == noFree) {
    // The point is going: forget it without looking at it again.
    punt_ = nullptr;
  } else if (!CountsAsPunt(punt_)) {
    punt_->DetachObserver(this);
    punt_ = nullptr;
  }
  Stale = true;
  Invalidate();
  if (GridMediator() != nullptr) GridMediator()->PuntCellChanged(*this);
}

// An empty point shows its absence code; numerical and character values show their string; other
// value types show nothing. The text is kept until the cell goes stale.
std::string TPuntCellMediator::GetText() {
  if (punt_ == nullptr) return "";
  if (!Stale) return text_;
  text_.clear();
  if (punt_->IsEmpty()) {
    text_ = punt_->AfwezigheidsCode();
  } else {
    const TValueType type = punt_->GetValueType();
    const TPuntValue* value = punt_->CurrentValue();
    if ((type == vtNumerical || type == vtCharacter) && value != nullptr) text_ = value->GetAsString();
  }
  Stale = false;
  return text_;
}

// Without a member behind the row the cell takes configured colour 6. Computed tests start from
// colour 4 with a report period and 1 without; input tests without an assessment type stay the
// window colour, the rest start from their type colour. GetPuntColor then refines it.
int32_t TPuntCellMediator::GetColor() {
  TLid* lid = Lid != nullptr ? Lid->Lid() : nullptr;
  if (lid == nullptr) return OrWindow(GradebookKleur(6));
  if (Toets == nullptr) return clWindow;
  int32_t base;
  if (const auto* bereken = dynamic_cast<const TBerekenToets*>(Toets)) {
    base = GradebookKleur(bereken->HasRapportPeriode() ? 4 : 1);
  } else {
    if (Toets->TypeBeoordeling() == nullptr) return clWindow;
    base = TypeKleur(*Toets);
  }
  return OrWindow(GetPuntColor(base));
}

// Checked in order, first match wins: member not in the group on the test's date gives 6; no point
// gives the base; a computed point entered by hand gives 8; an empty point whose absence code has
// a configured colour gives that colour; a numerical value below an input test's wanted score
// gives 7.
int32_t TPuntCellMediator::GetPuntColor(int32_t base) {
  const TLid* lid = Lid != nullptr ? Lid->Lid() : nullptr;
  if (lid != nullptr && Toets != nullptr) {
    if (!lid->InGroepOp(Toets->Datum())) return GradebookKleur(6);
  }
  if (punt_ == nullptr) return base;
  if (const auto* bereken = dynamic_cast<const TBerekenPunt*>(punt_); bereken != nullptr && bereken->TochIngegeven())
    return GradebookKleur(8);
  if (punt_->IsEmpty()) {
    const std::string& code = punt_->AfwezigheidsCode();
    TNotilo* notilo = GNotilo();
    if (!code.empty() && notilo != nullptr && notilo->Configuratie() != nullptr) {
      if (const TCodeKleur* afwezig = notilo->Configuratie()->AfwezigCodes()->FindByCode(code)) return afwezig->Kleur();
    }
    return base;
  }
  if (punt_->GetValueType() != vtNumerical) return base;
  const TPuntValue* value = punt_->CurrentValue();
  if (value == nullptr) return base;
  const TFixed punt = value->GetAsFloat();
  if (const auto* ingave = dynamic_cast<const TIngaveToets*>(Toets); ingave != nullptr && ingave->Gewenst() > punt)
    return GradebookKleur(7);
  // Below half the maximum without dividing: maximum 20 and score 9 give 18 < 20, so colour 7;
  // score 10 gives 20, not below, so the base colour stays.
  if (punt_->IsBerekend() && Toets != nullptr && Toets->Maximum() > punt + punt) return GradebookKleur(7);
  return base;
}

// ---------------------------------------------------------------- columns

void TColumnMediators::SetActive(bool value) {
  // Switches Invalidate on or off for every cell of the column at once.
  active_ = value;
  for (auto& cell : cells_) cell->Active = value;
}

// Keeps each cell's Col equal to the column's position after an insert or drop, so Invalidate and
// the frame check hit the right column.
void TColumnMediators::SetIndex(int index) {
  index_ = index;
  for (auto& cell : cells_) cell->Col = index;
}

// Out of range gives null, and the draw callbacks then paint a plain cell.
TGridCellMediator* TColumnMediators::Cell(int row) const {
  return row >= 0 && row < static_cast<int>(cells_.size()) ? cells_[static_cast<size_t>(row)].get() : nullptr;
}

// Width is the widest cell plus the margin, never below kMinColumnWidth.
void TColumnMediators::AutoSizeColumn() {
  TDrawGrid* grid = gridMediator_ != nullptr ? gridMediator_->Grid() : nullptr;
  if (grid == nullptr) return;
  // The margin once for the column: working it out asks for the screen.
  const int margin = ScaleY(CellMargin);
  int width = 0;
  for (auto& cell : cells_) width = std::max(width, cell->PreferredWidth(margin));
  grid->SetColWidths(index_, std::max(width, kMinColumnWidth));
}

// The caption cell is active at once; each row header follows the column's active state and
// carries the column's kind.
void TLeerlingColumnMediator::CreateCells(TBaseObjectList* leden) {
  cells_.clear();
  auto caption = std::make_unique<TCaptionCellMediator>(GridMediator(), Index(), 0, LeerlingColumnCaption(Kind));
  caption->Active = true;
  cells_.push_back(std::move(caption));
  const int count = leden != nullptr ? leden->Count() : 0;
  cells_.reserve(static_cast<size_t>(count) + 1);
  for (int i = 0; i < count; ++i) {
    auto cell = std::make_unique<TPuntRowHeaderMediator>(GridMediator(), Index(), i + 1,
                                                         dynamic_cast<TDisplayLid*>(leden->Items(i)), Kind);
    cell->Active = Active();
    cells_.push_back(std::move(cell));
  }
}

// Row 0 is the header; rows 1 and on are point cells, taken from the grid mediator's spare pool
// when there is one and looked up at once. They stay inactive until the column is activated.
void TPuntColumnMediator::CreateCells(TBaseObjectList* leden) {
  cells_.clear();
  cells_.push_back(std::make_unique<TPuntColHeaderMediator>(GridMediator(), Index(), 0, Toets));
  const int count = leden != nullptr ? leden->Count() : 0;
  cells_.reserve(static_cast<size_t>(count) + 1);
  for (int i = 0; i < count; ++i) {
    auto* lid = dynamic_cast<TDisplayLid*>(leden->Items(i));
    std::unique_ptr<TPuntCellMediator> cell = GridMediator() != nullptr
                                                  ? GridMediator()->TakePuntCell(Index(), i + 1, lid, Toets)
                                                  : std::make_unique<TPuntCellMediator>(nullptr, Index(), i + 1, lid, Toets);
    cell->LookupPunt();
    cells_.push_back(std::move(cell));
  }
}

// Moves the point cells (rows 1 and on) into the spare pool; the header is destroyed by clear().
// The static_cast holds because CreateCells puts point cells in every row past 0.
void TPuntColumnMediator::ReleaseCells(std::vector<std::unique_ptr<TPuntCellMediator>>& spare) {
  spare.reserve(spare.size() + cells_.size());
  for (size_t row = 1; row < cells_.size(); ++row) {
    std::unique_ptr<TPuntCellMediator> cell(static_cast<TPuntCellMediator*>(cells_[row].release()));
    cell->Release();
    spare.push_back(std::move(cell));
  }
  cells_.clear();
}

// The header is always row 0 of a test column.
TPuntColHeaderMediator* TPuntColumnMediator::Header() const {
  return cells_.empty() ? nullptr : static_cast<TPuntColHeaderMediator*>(cells_.front().get());
}

TPuntCellMediator* TPuntColumnMediator::PuntCell(int row) const {
  return row >= 1 && row < static_cast<int>(cells_.size()) ? static_cast<TPuntCellMediator*>(cells_[static_cast<size_t>(row)].get())
                                                           : nullptr;
}

// Only marks texts for rebuilding; the repaint is left to whoever calls this.
void TPuntColumnMediator::MarkStale() {
  if (TPuntColHeaderMediator* header = Header()) header->Stale = true;
  for (size_t row = 1; row < cells_.size(); ++row) static_cast<TPuntCellMediator*>(cells_[row].get())->Stale = true;
}

// Columns of computed tests that depend on this test, skipping those not shown, built once and
// cached. forgetDependents asks every test column to drop its list after each change to the
// columns or a test, because the pointers and indices no longer hold.
const std::vector<TPuntColumnMediator*>& TPuntColumnMediator::DependentColumns() {
  if (dependentsKnown_) return dependents_;
  dependents_.clear();
  if (Toets != nullptr && GridMediator() != nullptr) {
    std::vector<TBerekenToets*> dependents;
    Toets->FindDependentToetsen(dependents);
    for (TBerekenToets* toets : dependents) {
      const int col = GridMediator()->ColumnOfToets(toets);
      if (col >= 0) dependents_.push_back(static_cast<TPuntColumnMediator*>(GridMediator()->Column(col)));
    }
  }
  dependentsKnown_ = true;
  return dependents_;
}

// ---------------------------------------------------------------- grid mediator

TPuntenGridMediator::TPuntenGridMediator()
    : filter_(std::make_unique<TBuildToetsList>()), visible_(std::make_unique<TBaseToetsList>(nullptr, false)) {
  // Observing the filter makes a filter change request a rebuild.
  filter_->AttachObserver(this);
  CellMargin = ScaleX(16);
}

// Deactivates first so nothing repaints. Unhooking the grid's callbacks matters because they
// capture this; then the columns are released and every observation is detached.
TPuntenGridMediator::~TPuntenGridMediator() {
  // alive_ points at a flag on the stack of a running RebuildOnce; false tells it that this
  // mediator is gone.
  if (alive_ != nullptr) *alive_ = false;
  active_ = false;
  SetGrid(nullptr);
  clearColumns();
  detachToetsen();
  if (leden_ != nullptr) leden_->DetachObserver(this);
  if (TBaseToetsList* toetsen = Toetsen()) toetsen->DetachObserver(this);
  filter_->DetachObserver(this);
}

// The test list is held by the filter, not by the mediator.
TBaseToetsList* TPuntenGridMediator::Toetsen() const { return filter_->Toetsen(); }

// Turning on rebuilds the whole grid; turning off only silences the cells.
void TPuntenGridMediator::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  for (auto& column : columns_) column->SetActive(value);
  if (value) Rebuild(nullptr);
}

// Swaps the draw and prepare callbacks from the old grid to the new one; a null grid just unhooks
// them.
void TPuntenGridMediator::SetGrid(TDrawGrid* grid) {
  if (grid == grid_) return;
  if (grid_ != nullptr) {
    grid_->SetOnDrawCell({});
    grid_->SetOnPrepareCanvas({});
  }
  grid_ = grid;
  if (grid_ != nullptr) {
    grid_->SetOnPrepareCanvas(
        [this](TGridCanvas& canvas, int col, int row, TGridDrawState) { PrepareCanvas(canvas, col, row); });
    grid_->SetOnDrawCell(
        [this](TGridCanvas& canvas, int col, int row, const QRect& rect, TGridDrawState) { DrawCell(canvas, col, row, rect); });
  }
}

// A new member list is observed in place of the old one and rebuilds the grid when active.
void TPuntenGridMediator::SetLeden(TBaseObjectList* leden) {
  if (leden == leden_) return;
  if (leden_ != nullptr) leden_->DetachObserver(this);
  leden_ = leden;
  if (leden_ != nullptr) leden_->AttachObserver(this);
  if (active_) Rebuild(nullptr);
}

// Stops observing the old list and its tests, hands the new list to the filter, then observes the
// list and each of its tests before any rebuild.
void TPuntenGridMediator::SetToetsen(TBaseToetsList* toetsen) {
  if (toetsen == Toetsen()) return;
  if (TBaseToetsList* old = Toetsen()) old->DetachObserver(this);
  detachToetsen();
  filter_->SetToetsen(toetsen);
  if (toetsen != nullptr) toetsen->AttachObserver(this);
  observeToetsen();
  if (active_) Rebuild(nullptr);
}

TColumnMediators* TPuntenGridMediator::Column(int index) const {
  return index >= 0 && index < ColumnCount() ? columns_[static_cast<size_t>(index)].get() : nullptr;
}

TGridCellMediator* TPuntenGridMediator::CellAt(int col, int row) const {
  const TColumnMediators* column = Column(col);
  return column != nullptr ? column->Cell(row) : nullptr;
}

// Brings the observed tests in line with the list and reports the difference. Example: observing
// {A, B} with the list [B, C] detaches A into removed and attaches C into added.
void TPuntenGridMediator::observeToetsen(std::vector<TtiObject*>* added, std::vector<TtiObject*>* removed) {
  std::unordered_set<TtiObject*> wanted;
  if (TBaseToetsList* toetsen = Toetsen())
    for (TtiObject* item : *toetsen) wanted.insert(item);
  for (auto it = observedToetsen_.begin(); it != observedToetsen_.end();) {
    if (wanted.count(*it) == 0) {
      (*it)->DetachObserver(this);
      if (removed != nullptr) removed->push_back(*it);
      it = observedToetsen_.erase(it);
    } else {
      ++it;
    }
  }
  if (TBaseToetsList* toetsen = Toetsen()) {
    // In list order, so that what came is handled in a fixed order.
    for (TtiObject* item : *toetsen) {
      // Already observed, e.g. through AddToetsColumn: no second attach and no report.
      if (!observedToetsen_.insert(item).second) continue;
      item->AttachObserver(this);
      if (added != nullptr) added->push_back(item);
    }
  }
}

void TPuntenGridMediator::detachToetsen() {
  for (TtiObject* toets : observedToetsen_) toets->DetachObserver(this);
  observedToetsen_.clear();
}

// Point cells go to the spare pool; member columns and headers are destroyed along with the
// columns.
void TPuntenGridMediator::clearColumns() {
  for (auto& [toets, column] : toetsColumns_) column->ReleaseCells(spareCells_);
  toetsColumns_.clear();
  columns_.clear();
}

// Reuses the last spare cell when there is one, else makes a new cell owned by this mediator.
std::unique_ptr<TPuntCellMediator> TPuntenGridMediator::TakePuntCell(int col, int row, TDisplayLid* lid,
                                                                    TBaseToets* toets) {
  if (spareCells_.empty()) return std::make_unique<TPuntCellMediator>(this, col, row, lid, toets);
  std::unique_ptr<TPuntCellMediator> cell = std::move(spareCells_.back());
  spareCells_.pop_back();
  cell->Reuse(col, row, lid, toets);
  return cell;
}

void TPuntenGridMediator::forgetDependents() {
  for (auto& [toets, column] : toetsColumns_) column->ForgetDependents();
}

// Does nothing without a grid. The rows are members plus the header, and the columns are three
// member columns plus one per visible test. Every cell is made while the columns are still
// inactive; only then is everything switched on and repainted.
void TPuntenGridMediator::Rebuild(TBaseToets* toetsToSelect) {
  if (grid_ == nullptr) return;
  filter_->Build(*visible_);
  const int members = leden_ != nullptr ? leden_->Count() : 0;
  grid_->SetRowCount(members + 1);
  clearColumns();
  grid_->SetColCount(3 + visible_->Count());
  // Column 0 shows the class, 1 the class number and 2 the name.
  static const int kinds[3] = {1, 2, 0};
  for (int i = 0; i < 3; ++i) {
    auto column = std::make_unique<TLeerlingColumnMediator>(this, i, kinds[i]);
    TLeerlingColumnMediator* raw = column.get();
    columns_.push_back(std::move(column));
    raw->CreateCells(leden_);
    raw->AutoSizeColumn();
  }
  for (TtiObject* item : *visible_) AddToetsColumn(ColumnCount(), static_cast<TBaseToets*>(item));
  // Room for the header's three text lines: code, maximum and average.
  grid_->SetRowHeights(0, 3 * ScaleY(grid_->DefaultRowHeight()));
  // Made quietly; from now on a cell repaints itself when its data changes.
  for (auto& column : columns_) column->SetActive(active_);
  if (toetsToSelect != nullptr) SelectToets(toetsToSelect);
  grid_->InvalidateGrid();
}

// The grid only grows when the column is appended exactly at its count, so during Rebuild, which
// sets the count beforehand, the grid is left alone. The new column is not activated here.
void TPuntenGridMediator::AddToetsColumn(int index, TBaseToets* toets) {
  if (toets == nullptr) return;
  auto column = std::make_unique<TPuntColumnMediator>(this, index, toets);
  TPuntColumnMediator* raw = column.get();
  raw->CreateCells(leden_);
  if (observedToetsen_.insert(toets).second) toets->AttachObserver(this);
  columns_.push_back(std::move(column));
  toetsColumns_[toets] = raw;
  forgetDependents();
  if (grid_ != nullptr && index == grid_->ColCount()) grid_->SetColCount(index + 1);
  raw->AutoSizeColumn();
}

// An index at or past the end appends; otherwise the column goes in at index, later columns are
// renumbered and the grid gets a column. In both cases the new column is activated.
void TPuntenGridMediator::insertToetsColumn(int index, TBaseToets* toets) {
  if (index >= ColumnCount()) {
    AddToetsColumn(ColumnCount(), toets);
  } else {
    auto column = std::make_unique<TPuntColumnMediator>(this, index, toets);
    TPuntColumnMediator* raw = column.get();
    raw->CreateCells(leden_);
    if (observedToetsen_.insert(toets).second) toets->AttachObserver(this);
    columns_.insert(columns_.begin() + index, std::move(column));
    for (int j = index + 1; j < ColumnCount(); ++j) columns_[static_cast<size_t>(j)]->SetIndex(j);
    toetsColumns_[toets] = raw;
    forgetDependents();
    if (grid_ != nullptr) grid_->InsertCol(index);
    raw->AutoSizeColumn();
  }
  columns_[static_cast<size_t>(index)]->SetActive(active_);
  if (grid_ != nullptr) grid_->InvalidateGrid();
}

// Observation always follows the list, even while inactive. Tests that left the list lose their
// column. New tests are placed at 3 + their filter position, as long as the columns that stay
// stand contiguously in filter order. Example: columns A at 3 and B at 4 with filter [A, X, B]
// insert X at 4, which pushes B to 5.
void TPuntenGridMediator::followToetsen() {
  std::vector<TtiObject*> added;
  std::vector<TtiObject*> removed;
  observeToetsen(&added, &removed);
  if (!active_ || grid_ == nullptr) return;
  for (TtiObject* toets : removed)
    if (toetsColumns_.count(toets) != 0) dropToets(toets);
  if (added.empty()) return;
  filter_->Build(*visible_);
  // The columns that stay must already stand in the filter's order; otherwise
  // (a date changed without a rebuild) the whole grid is built again.
  int expected = 3;
  std::vector<std::pair<int, TBaseToets*>> inserts;
  for (int i = 0; i < visible_->Count(); ++i) {
    auto* toets = static_cast<TBaseToets*>(visible_->Items(i));
    auto it = toetsColumns_.find(toets);
    if (it == toetsColumns_.end()) {
      inserts.emplace_back(3 + i, toets);
      continue;
    }
    if (it->second->Index() != expected) break;
    ++expected;
  }
  // A column out of order, a shown test that the filter now hides, or a count that does not add up
  // leads to a full rebuild that keeps the selected test.
  if (expected != ColumnCount() || expected - 3 + static_cast<int>(inserts.size()) != visible_->Count()) {
    Rebuild(GetSelectedToets());
    return;
  }
  for (const auto& [index, toets] : inserts) insertToetsColumn(index, toets);
}

// While a RebuildOnce is running, the request is only noted; the outermost RebuildOnce carries it
// out.
void TPuntenGridMediator::requestRebuild() {
  if (!active_) return;
  if (holdRebuilds_ > 0) {
    rebuildAsked_ = true;
    return;
  }
  Rebuild(nullptr);
}

// Runs change with rebuilds held; only the outermost call rebuilds, at most once, when change
// returned true or a rebuild was asked meanwhile. A nested call passes its result outward: an
// inner change returning true makes the outer call rebuild once at its end.
void TPuntenGridMediator::RebuildOnce(const std::function<bool()>& change, TBaseToets* toetsToSelect) {
  const bool outer = holdRebuilds_ == 0;
  if (outer) rebuildAsked_ = false;
  // `change` may run a dialog during which the window frees this mediator.
  bool alive = true;
  bool* const outerAlive = alive_;
  alive_ = &alive;
  // If the mediator was freed during change, no member may be touched: the news is handed to any
  // enclosing call and leave gives false. Otherwise the enclosing flag is restored and the hold
  // released.
  auto leave = [&] {
    if (!alive) {
      if (outerAlive != nullptr) *outerAlive = false;
      return false;
    }
    alive_ = outerAlive;
    --holdRebuilds_;
    return true;
  };
  ++holdRebuilds_;
  bool rebuild = false;
  try {
    rebuild = change();
  } catch (...) {
    if (leave() && outer && rebuildAsked_ && active_) Rebuild(nullptr);
    throw;
  }
  if (!leave()) return;
  if (!outer) {
    rebuildAsked_ = rebuildAsked_ || rebuild;
    return;
  }
  if (rebuild || rebuildAsked_) Rebuild(toetsToSelect);
  rebuildAsked_ = false;
}

// Removes the column of that test, renumbers the later ones and deletes the grid column. The
// column and its point cells are destroyed, not pooled. The test is also taken out of the visible
// list, even when it had no column.
void TPuntenGridMediator::dropToets(const TtiObject* toets) {
  // Searching from the last column; the test may be half destroyed, so only its address is used.
  for (int i = ColumnCount() - 1; i >= 3; --i) {
    auto* column = dynamic_cast<TPuntColumnMediator*>(columns_[static_cast<size_t>(i)].get());
    if (column == nullptr || static_cast<const TtiObject*>(column->Toets) != toets) continue;
    toetsColumns_.erase(toets);
    columns_.erase(columns_.begin() + i);
    for (int j = i; j < ColumnCount(); ++j) columns_[static_cast<size_t>(j)]->SetIndex(j);
    forgetDependents();
    if (grid_ != nullptr) {
      grid_->DeleteCol(i);
      grid_->InvalidateGrid();
    }
    break;
  }
  const int visible = visible_->IndexOf(toets);
  if (visible >= 0) visible_->Delete(visible);
}

// Only a test that currently has a column is dropped.
void TPuntenGridMediator::RemoveToetsColumn(TBaseToets* toets) {
  if (toets == nullptr || toetsColumns_.count(toets) == 0) return;
  dropToets(toets);
}

// While active, adding or removing members raises an error instead of changing the rows.
void TPuntenGridMediator::LidAdded() { RaiseNotiloError("Kan nog geen leerling toevoegen"); }

void TPuntenGridMediator::LidRemoved() { RaiseNotiloError("Kan nog geen leerling verwijderen"); }

// Moves the grid's current column to the test; returns -1, and moves nothing, when the test has no
// column.
int TPuntenGridMediator::SelectToets(TBaseToets* toets) {
  const int col = ColumnOfToets(toets);
  if (col >= 0 && grid_ != nullptr) grid_->SetCol(col);
  return col;
}

TBaseToets* TPuntenGridMediator::GetSelectedToets() const {
  return grid_ != nullptr ? ToetsOfColumn(grid_->Col()) : nullptr;
}

// Gives null for the member columns and for indices out of range.
TBaseToets* TPuntenGridMediator::ToetsOfColumn(int index) const {
  const auto* column = dynamic_cast<const TPuntColumnMediator*>(Column(index));
  return column != nullptr ? column->Toets : nullptr;
}

// Gives -1 for a test that is not shown.
int TPuntenGridMediator::ColumnOfToets(const TBaseToets* toets) const {
  auto it = toetsColumns_.find(toets);
  return it != toetsColumns_.end() ? it->second->Index() : -1;
}

// Looks up every point of the column again, so points created or deleted since then show up, then
// refreshes the header and resizes the column when active.
void TPuntenGridMediator::RefreshToetsColumn(TBaseToets* toets) {
  auto it = toetsColumns_.find(toets);
  if (it == toetsColumns_.end()) return;
  TPuntColumnMediator* column = it->second;
  for (int row = 1; row < static_cast<int>(column->Cells().size()); ++row) column->PuntCell(row)->LookupPunt();
  if (TPuntColHeaderMediator* header = column->Header()) {
    header->Stale = true;
    header->Invalidate();
  }
  if (active_) column->AutoSizeColumn();
}

// Marks the texts of the test's column and of every shown column depending on it as stale;
// repainting is left to the caller, as Update does with InvalidateCol.
void TPuntenGridMediator::RefreshDependentColumns(TBaseToets* toets) {
  if (toets == nullptr) return;
  std::vector<TBerekenToets*> dependents;
  toets->FindDependentToetsen(dependents);
  std::vector<TBaseToets*> all(dependents.begin(), dependents.end());
  all.push_back(toets);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    auto found = toetsColumns_.find(*it);
    if (found != toetsColumns_.end()) found->second->MarkStale();
  }
}

// Only ever widens a column; narrower text leaves the width as it is.
void TPuntenGridMediator::widenFor(TGridCellMediator* cell) {
  if (cell == nullptr || grid_ == nullptr || !active_) return;
  const int width = cell->GetPreferredWidth();
  if (width > grid_->ColWidths(cell->Col)) grid_->SetColWidths(cell->Col, width);
}

// Ignores a cell that is no longer the one at its column and row. Otherwise it widens the column,
// refreshes the header because the average may change, and does the same for the same row and the
// header in each dependent computed column.
void TPuntenGridMediator::PuntCellChanged(TPuntCellMediator& cell) {
  auto* column = dynamic_cast<TPuntColumnMediator*>(Column(cell.Col));
  if (column == nullptr || column->PuntCell(cell.Row) != &cell) return;
  widenFor(&cell);
  if (TPuntColHeaderMediator* header = column->Header()) {
    header->Stale = true;
    header->Invalidate();
    widenFor(header);
  }
  for (TPuntColumnMediator* dependent : column->DependentColumns()) {
    if (TPuntCellMediator* same = dependent->PuntCell(cell.Row)) {
      same->Stale = true;
      same->Invalidate();
      widenFor(same);
    }
    if (TPuntColHeaderMediator* header = dependent->Header()) {
      header->Stale = true;
      header->Invalidate();
      widenFor(header);
    }
  }
}

// Notices come from four kinds of subject: the member list, the test list, the filter and each
// observed test.
void TPuntenGridMediator::Update(TtiObject* subject, TNotifyOperation operation) {
  if (subject == leden_) {
    if (operation == noFree) {
      // The rows are gone: so are the cells that showed them.
      leden_ = nullptr;
      clearColumns();
      if (grid_ != nullptr) grid_->InvalidateGrid();
      return;
    }
    // Inactive grids ignore changes to the members; they are read at the next rebuild.
    if (!active_) return;
    if (operation == noAddItem) LidAdded();
    if (operation == noDeleteItem) LidRemoved();
    return;
  }
  if (subject == Toetsen()) {
    if (operation == noFree) {
      detachToetsen();
      clearColumns();
      filter_->SetToetsen(nullptr);
      visible_->Clear();
      if (grid_ != nullptr) grid_->InvalidateGrid();
      return;
    }
    followToetsen();
    return;
  }
  if (subject == filter_.get()) {
    // Goes through requestRebuild, so a filter change inside RebuildOnce costs one rebuild at its
    // end.
    if (operation != noFree) requestRebuild();
    return;
  }
  if (observedToetsen_.count(subject) == 0) return;
  // The freed test loses its column and is also removed from the test list, if it is still there.
  if (operation == noFree) {
    // A test that is being freed: only its address is used from here on.
    observedToetsen_.erase(subject);
    dropToets(subject);
    if (TBaseToetsList* toetsen = Toetsen(); toetsen != nullptr && toetsen->IndexOf(subject) >= 0)
      toetsen->Remove(subject);
    return;
  }
  // Tests that are observed but not shown are ignored.
  auto it = toetsColumns_.find(subject);
  if (it == toetsColumns_.end()) return;
  TBaseToets* toets = it->second->Toets;
  if (!active_) return;
  forgetDependents();
  RefreshDependentColumns(toets);
  if (grid_ == nullptr) return;
  std::vector<TBerekenToets*> dependents;
  toets->FindDependentToetsen(dependents);
  // A changed code, maximum or formula changes the texts, and so the widths.
  auto fit = [this](const TtiObject* changed) {
    if (auto found = toetsColumns_.find(changed); found != toetsColumns_.end()) found->second->AutoSizeColumn();
  };
  fit(toets);
  for (TBerekenToets* dependent : dependents) fit(dependent);
  grid_->InvalidateCol(ColumnOfToets(toets));
  for (TBerekenToets* dependent : dependents) grid_->InvalidateCol(ColumnOfToets(dependent));
}

// Inactive grids and positions without a cell get the plain window brush.
void TPuntenGridMediator::PrepareCanvas(TGridCanvas& canvas, int col, int row) {
  TGridCellMediator* cell = active_ ? CellAt(col, row) : nullptr;
  if (cell != nullptr)
    cell->PrepareCanvas(canvas);
  else
    canvas.BrushColor = GridColor(clWindow, grid_);
}

// Same fallback as PrepareCanvas: a plain filled cell with no text.
void TPuntenGridMediator::DrawCell(TGridCanvas& canvas, int col, int row, const QRect& rect) {
  TGridCellMediator* cell = active_ ? CellAt(col, row) : nullptr;
  if (cell != nullptr)
    cell->DrawCell(canvas, rect);
  else
    canvas.FillRect(rect);
}

}  // namespace notilo
