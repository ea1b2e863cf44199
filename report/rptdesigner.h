#pragma once
// The template designer: bands and objects in a tree, a page canvas on which
// objects are placed, moved and sized with the mouse, a property editor, the
// fields of the bound data sources to insert, preview and save. It edits the
// report's template in place.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "report/rptreport.h"

class QPlainTextEdit;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace notilo {

class TDesignCanvas;

// What the designer has selected: the page, a variable, a band or an object.
struct TDesignSelection {
  enum class TKind { None, Page, Variable, Band, Object };
  TKind Kind = TKind::None;
  int Index = -1;   // variable or band
  int Object = -1;  // object within the band
  bool operator==(const TDesignSelection&) const = default;
};

class TReportDesigner : public QMainWindow {
  Q_OBJECT

public:
  // `report` must outlive the designer; its data links stay bound for preview.
  explicit TReportDesigner(TReport& report, QWidget* parent = nullptr);
  ~TReportDesigner() override;

  const TDesignSelection& Selection() const { return selection_; }
  void Select(const TDesignSelection& selection);
  // Sets a property of the selection by its caption, as the property editor does;
  // false when the value is refused.
  bool SetProperty(const QString& name, const QString& value);
  QString Property(const QString& name) const;
  // Inserts text at the cursor of the selected memo, or adds a memo holding it
  // to the selected band.
  void InsertText(const QString& text);
  // Adds an object to band `band` at the given place (millimetres in the band).
  void AddObject(TReportObjectKind kind, int band, double x, double y, double width, double height);
  bool IsModified() const { return modified_; }

  QTreeWidget* StructureTree() const { return tree_; }
  QTreeWidget* FieldTree() const { return fields_; }
  TDesignCanvas* Canvas() const { return canvas_; }

  // Saves to the report's file, asking for a name when it has none; false
  // when nothing was saved.
  bool Save();
  bool SaveAs();

public slots:
  void Preview();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  struct TProperty {
    QString Name;
    enum class TType { Text, Number, Bool, Choice, ReadOnly } Type = TType::Text;
    QStringList Choices;
    std::function<QString()> Get;
    std::function<void(const QString&)> Set;
  };

  void CreateActions();
  void RebuildTree();
  void RebuildFields();
  void RebuildProperties();
  std::vector<TProperty> PropertiesOf(const TDesignSelection& selection);
  void Changed();
  void DeleteSelection();
  void AddBand(TBandType type);
  void AddVariable();
  void TreeSelectionChanged();
  void FieldActivated(QTreeWidgetItem* item);
  void PropertyEdited(int row);
  void MemoTextEdited();
  void UpdateCaption();
  bool SaveTo(const std::string& path);
  TReportBand* SelectedBand() const;
  TReportObject* SelectedObject() const;

  TReport& report_;
  TDesignSelection selection_;
  bool modified_ = false;
  bool updating_ = false;
  std::vector<TProperty> properties_;
  QTreeWidget* tree_ = nullptr;
  QTreeWidget* fields_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPlainTextEdit* memoText_ = nullptr;
  TDesignCanvas* canvas_ = nullptr;
};

// The page as the designer draws it: bands one below the other, each with a
// caption strip, and their objects at scale.
class TDesignCanvas : public QWidget {
public:
  // Draws whatever template the report holds at the time.
  TDesignCanvas(TReport& report, QWidget* parent);

  // Called when the mouse selects something or has moved or sized it.
  std::function<void(const TDesignSelection&)> OnSelect;
  std::function<void()> OnChanged;
  // Called when a new object was dragged out with the insert tool.
  std::function<void(TReportObjectKind, int band, QRectF mm)> OnCreate;

  void SetSelection(const TDesignSelection& selection);
  // The next drag in a band creates an object of this kind.
  void SetInsertTool(TReportObjectKind kind);
  void Relayout();

  // Where an object and a band's area are drawn, in widget pixels.
  QRectF ObjectRect(int band, int object) const;
  QRectF BandRect(int band) const;
  static constexpr double kPixelsPerMm = 3.5;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  enum class TDrag { None, Move, Resize, BandHeight, Create };
  int BandAt(const QPointF& point) const;
  bool IsBand(int band) const;
  double BandTop(int band) const;
  double Left() const;

  TReport& report_;
  TDesignSelection selection_;
  TDrag drag_ = TDrag::None;
  bool insertTool_ = false;
  TReportObjectKind insertKind_ = TReportObjectKind::Memo;
  QPointF dragStart_;
  QRectF original_;
  double originalHeight_ = 0;
  int dragBand_ = -1;
  QRectF creating_;
};

}  // namespace notilo
