#pragma once
// The points grid's mediators: they turn the pupils of a group (rows) and the
// visible test columns of a subject (columns) into the cells of an owner-drawn
// grid. Each cell mediator decides its own text, colours, text style and
// preferred width from the model; the grid widget only paints what they say.
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/mdlnotilo.h"
#include "ui/punten/drawgrid.h"

namespace notilo {

class TDisplayLid;
class TPuntenGridMediator;
class TColumnMediators;

// The grid's system colours, beside the gradebook's 0x00BBGGRR colours.
inline constexpr int32_t clWindow = static_cast<int32_t>(0x80000005);
inline constexpr int32_t clBtnFace = static_cast<int32_t>(0x8000000F);
inline constexpr int32_t clBlack = 0x000000;
inline constexpr int32_t clRed = 0x0000FF;

// The colour a canvas paints for a cell colour: the system colours from the
// grid's palette, -1 as the window colour, every other value through fromTColor.
QColor GridColor(int32_t color, const QWidget* grid);
// The current column's frame colour on a cell of colour `fill`: `frame` itself
// where it stands out, otherwise black or white.
QColor FrameColorOn(const QColor& fill, const QColor& frame);

// The extra width of a cell's text; ScaleX(16), set when a grid mediator is made.
extern int CellMargin;

// Captions of the pupil columns by kind: 0 "Leerling", 1 "Klas", 2 "Nr.".
const char* LeerlingColumnCaption(int kind);

// One grid cell.
class TGridCellMediator : public TtiObject {
  NOTILO_TI_CLASS(TGridCellMediator, TtiObject)
public:
  TGridCellMediator(TPuntenGridMediator* gridMediator, int col, int row)
      : Col(col), Row(row), gridMediator_(gridMediator) {}

  bool Active = false;
  int Col;
  int Row;
  TPuntenGridMediator* GridMediator() const { return gridMediator_; }

  virtual void DrawColumnFrame(TGridCanvas& canvas, const QRect& rect);
  virtual void DrawCell(TGridCanvas& canvas, const QRect& rect);
  virtual void PrepareCanvas(TGridCanvas& canvas);
  virtual TTextStyle GetTextStyle() const;
  virtual int32_t GetColor();
  virtual int32_t GetFontColor();
  virtual std::string GetText();
  // A row header or point cell takes member Row - 1 of the list (none when
  // there is no such member); a point cell then looks its point up again.
  virtual void BindLid(TBaseObjectList* leden);
  virtual int GetPreferredWidth();
  // The preferred width with the margin already worked out.
  int PreferredWidth(int margin);

  // Repaints the cell when it is active.
  void Invalidate();

private:
  TPuntenGridMediator* gridMediator_;
};

// Row 0 of a pupil column.
class TCaptionCellMediator : public TGridCellMediator {
  NOTILO_TI_CLASS(TCaptionCellMediator, TGridCellMediator)
public:
  TCaptionCellMediator(TPuntenGridMediator* gridMediator, int col, int row, std::string caption)
      : TGridCellMediator(gridMediator, col, row), Caption(std::move(caption)) {}
  std::string Caption;
  int32_t GetColor() override { return clBtnFace; }
  std::string GetText() override { return Caption; }
};

// Rows 1.. of a pupil column: the member's name, class code or class number.
class TPuntRowHeaderMediator : public TGridCellMediator {
  NOTILO_TI_CLASS(TPuntRowHeaderMediator, TGridCellMediator)
public:
  TPuntRowHeaderMediator(TPuntenGridMediator* gridMediator, int col, int row, TDisplayLid* lid, int kind)
      : TGridCellMediator(gridMediator, col, row), Lid(lid), Kind(kind) {}
  TDisplayLid* Lid;
  int Kind;
  TTextStyle GetTextStyle() const override;
  int32_t GetColor() override { return clBtnFace; }
  std::string GetText() override;
  void BindLid(TBaseObjectList* leden) override;
};

// Row 0 of a test column: code, maximum and column average.
class TPuntColHeaderMediator : public TGridCellMediator {
  NOTILO_TI_CLASS(TPuntColHeaderMediator, TGridCellMediator)
public:
  TPuntColHeaderMediator(TPuntenGridMediator* gridMediator, int col, int row, TBaseToets* toets)
      : TGridCellMediator(gridMediator, col, row), Toets(toets) {}
  TBaseToets* Toets;
  // The cached text must be worked out again (the average changed).
  bool Stale = true;
  int32_t GetColor() override;
  std::string GetText() override;

private:
  std::string text_;
};

// Rows 1.. of a test column: one member's point. The cell follows its point,
// which also tells of changes of its value: a change repaints the cell and the
// cells that depend on it, and a freed point is dropped at once.
class TPuntCellMediator : public TGridCellMediator {
  NOTILO_TI_CLASS(TPuntCellMediator, TGridCellMediator)
public:
  TPuntCellMediator(TPuntenGridMediator* gridMediator, int col, int row, TDisplayLid* lid, TBaseToets* toets)
      : TGridCellMediator(gridMediator, col, row), Lid(lid), Toets(toets) {}
  ~TPuntCellMediator() override;

  TDisplayLid* Lid;
  TBaseToets* Toets;
  TBasePunt* Punt() const { return punt_; }
  // The cached text must be worked out again.
  bool Stale = true;

  // Finds the member's point in the column again; a different point is
  // cached, marks the text stale and repaints the cell (when active).
  void LookupPunt();
  // Lets go of its point: the cell waits for another place in the grid.
  void Release();
  // Takes another place: no point yet, inactive, its text to be worked out.
  void Reuse(int col, int row, TDisplayLid* lid, TBaseToets* toets);
  int32_t GetColor() override;
  // The rule that decides the colour after the base colour.
  int32_t GetPuntColor(int32_t base);
  std::string GetText() override;
  void BindLid(TBaseObjectList* leden) override;
  void Update(TtiObject* subject, TNotifyOperation operation) override;

private:
  void setPunt(TBasePunt* punt);
  TBasePunt* punt_ = nullptr;
  std::string text_;
};

// One grid column with its cells (index = grid row).
class TColumnMediators : public TtiObject {
  NOTILO_TI_CLASS(TColumnMediators, TtiObject)
public:
  TColumnMediators(TPuntenGridMediator* gridMediator, int index) : gridMediator_(gridMediator), index_(index) {}

  bool Active() const { return active_; }
  void SetActive(bool value);
  int Index() const { return index_; }
  // Renumbers the column and its cells.
  void SetIndex(int index);
  TPuntenGridMediator* GridMediator() const { return gridMediator_; }
  std::vector<std::unique_ptr<TGridCellMediator>>& Cells() { return cells_; }
  TGridCellMediator* Cell(int row) const;

  virtual void CreateCells(TBaseObjectList* leden) { (void)leden; }
  // The grid column's width: the widest cell's preferred width, at least 30.
  virtual void AutoSizeColumn();

protected:
  std::vector<std::unique_ptr<TGridCellMediator>> cells_;

private:
  TPuntenGridMediator* gridMediator_;
  int index_;
  bool active_ = false;
};

// A fixed pupil column; Kind 0 name, 1 class code, 2 class number.
class TLeerlingColumnMediator : public TColumnMediators {
  NOTILO_TI_CLASS(TLeerlingColumnMediator, TColumnMediators)
public:
  TLeerlingColumnMediator(TPuntenGridMediator* gridMediator, int index, int kind)
      : TColumnMediators(gridMediator, index), Kind(kind) {}
  int Kind;
  void CreateCells(TBaseObjectList* leden) override;
};

// The column of one test.
class TPuntColumnMediator : public TColumnMediators {
  NOTILO_TI_CLASS(TPuntColumnMediator, TColumnMediators)
public:
  TPuntColumnMediator(TPuntenGridMediator* gridMediator, int index, TBaseToets* toets)
      : TColumnMediators(gridMediator, index), Toets(toets) {}
  TBaseToets* Toets;
  void CreateCells(TBaseObjectList* leden) override;
  TPuntColHeaderMediator* Header() const;
  TPuntCellMediator* PuntCell(int row) const;
  // Empties the column; its point cells, released, go to `spare`.
  void ReleaseCells(std::vector<std::unique_ptr<TPuntCellMediator>>& spare);
  // Marks the header and every point cell stale.
  void MarkStale();
  // The columns of the calculated tests that use this one (worked out once).
  const std::vector<TPuntColumnMediator*>& DependentColumns();
  void ForgetDependents() { dependentsKnown_ = false; }

private:
  std::vector<TPuntColumnMediator*> dependents_;
  bool dependentsKnown_ = false;
};

class TPuntenGridMediator : public TtiObject {
  NOTILO_TI_CLASS(TPuntenGridMediator, TtiObject)
public:
  TPuntenGridMediator();
  ~TPuntenGridMediator() override;

  bool Active() const { return active_; }
  void SetActive(bool value);
  TDrawGrid* Grid() const { return grid_; }
  void SetGrid(TDrawGrid* grid);
  TBaseObjectList* Leden() const { return leden_; }
  void SetLeden(TBaseObjectList* leden);
  TBaseToetsList* Toetsen() const;
  void SetToetsen(TBaseToetsList* toetsen);
  TBuildToetsList* Filter() const { return filter_.get(); }
  // The filter's result, in the grid's order.
  TBaseToetsList* VisibleToetsen() const { return visible_.get(); }
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  TColumnMediators* Column(int index) const;
  TGridCellMediator* CellAt(int col, int row) const;

  void Rebuild(TBaseToets* toetsToSelect = nullptr);
  // Runs `change`, which may change the filter or the test list, with the
  // rebuilds their notifications ask for held back; then rebuilds once when
  // `change` answers true or a notification asked for it. One user action,
  // one rebuild.
  void RebuildOnce(const std::function<bool()>& change, TBaseToets* toetsToSelect = nullptr);
  // Makes the test's column current; its index, or -1 (grid unchanged).
  int SelectToets(TBaseToets* toets);
  TBaseToets* GetSelectedToets() const;
  TBaseToets* ToetsOfColumn(int index) const;
  int ColumnOfToets(const TBaseToets* toets) const;
  void RefreshToetsColumn(TBaseToets* toets);
  // Marks stale the texts of the test's column and of every calculated
  // column that depends on it; the caller repaints.
  void RefreshDependentColumns(TBaseToets* toets);

  virtual void AddToetsColumn(int index, TBaseToets* toets);
  virtual void RemoveToetsColumn(TBaseToets* toets);
  virtual void LidAdded();
  virtual void LidRemoved();

  void Update(TtiObject* subject, TNotifyOperation operation) override;

  // A point cell's point changed: its header and the same row of every
  // dependent column are worked out again and repainted.
  void PuntCellChanged(TPuntCellMediator& cell);
  // A point cell for the place: one left by an earlier rebuild, or a new one.
  std::unique_ptr<TPuntCellMediator> TakePuntCell(int col, int row, TDisplayLid* lid, TBaseToets* toets);

  // Grid events.
  void PrepareCanvas(TGridCanvas& canvas, int col, int row);
  void DrawCell(TGridCanvas& canvas, int col, int row, const QRect& rect);

private:
  void clearColumns();
  // Observes every test of the source list, so that a freed one leaves it;
  // gives the tests that came and those that went.
  void observeToetsen(std::vector<TtiObject*>* added = nullptr, std::vector<TtiObject*>* removed = nullptr);
  // The test list changed: the columns of tests that went are taken out and
  // those of new visible tests put in their place; the others stay as they are.
  void followToetsen();
  // A column for the test at the index, the later columns moving one on.
  void insertToetsColumn(int index, TBaseToets* toets);
  // A rebuild asked for by a notification (held back inside RebuildOnce).
  void requestRebuild();
  void detachToetsen();
  void forgetDependents();
  void dropToets(const TtiObject* toets);
  // Widens the cell's column when its text no longer fits.
  void widenFor(TGridCellMediator* cell);

  bool active_ = false;
  std::unique_ptr<TBuildToetsList> filter_;
  TDrawGrid* grid_ = nullptr;
  TBaseObjectList* leden_ = nullptr;
  TBaseToetsList* toetsen_ = nullptr;
  std::unique_ptr<TBaseToetsList> visible_;
  std::vector<std::unique_ptr<TColumnMediators>> columns_;
  // Point cells of earlier rebuilds, released: a rebuild reuses them rather
  // than freeing and making tens of thousands of cells.
  std::vector<std::unique_ptr<TPuntCellMediator>> spareCells_;
  std::unordered_map<const TtiObject*, TPuntColumnMediator*> toetsColumns_;
  std::unordered_set<TtiObject*> observedToetsen_;
  int holdRebuilds_ = 0;
  bool rebuildAsked_ = false;
  // Cleared when the mediator is freed inside RebuildOnce.
  bool* alive_ = nullptr;
};

}  // namespace notilo
