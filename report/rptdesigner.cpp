/*
 * Implements a report template designer window: a canvas that draws the template's bands and
 * objects at scale and lets the mouse select, move, resize and create objects and drag band
 * heights, with docks for a structure tree, insertable fields and functions, a property table and
 * a memo editor. The canvas edits the TReport template directly and reports through OnSelect,
 * OnChanged and OnCreate, which the window wires to Select, Changed and AddObject. One
 * TDesignSelection (kind, band index, object index) is shared by canvas, tree and property table,
 * and Select pushes it to all of them. The updating_ flag marks widgets being filled from code, so
 * their change signals do not write back into the template.
 */
#include "report/rptdesigner.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <cmath>
#include <map>

#include "report/rptexpr.h"
#include "report/rptpreview.h"

namespace notilo {

namespace {

constexpr double kCaptionHeight = 16;  // pixels above each band
// Vertical pixels between one band's bottom edge and the next band's caption strip.
constexpr double kBandGap = 6;
// Pixels of empty border around the drawn page on every side.
constexpr double kCanvasMargin = 10;
// Size in pixels of the resize handle, and twice the tolerance around a band's bottom edge for
// height dragging.
constexpr double kHandle = 6;
// Item data roles in the structure tree: the selection kind, band or variable index, and object
// index an item stands for. In the fields tree kKindRole holds the text to insert instead.
constexpr int kKindRole = Qt::UserRole;
constexpr int kIndexRole = Qt::UserRole + 1;
constexpr int kObjectRole = Qt::UserRole + 2;

// Dutch caption for each band type, shared by the canvas, the structure tree, the property table
// and the insert menu; empty for a value outside the enum.
const char* BandCaption(TBandType type) {
  switch (type) {
    case TBandType::ReportTitle: return "Rapporttitel";
    case TBandType::PageHeader: return "Paginakop";
    case TBandType::Header: return "Kop";
    case TBandType::MasterData: return "Gegevens";
    case TBandType::Footer: return "Voet";
    case TBandType::PageFooter: return "Paginavoet";
  }
  return "";
}

// Up to ten significant digits without padding, so 12.5 shows as "12.5".
QString ToText(double value) { return QString::number(value, 'g', 10); }

// Rounds millimetres to the nearest half: 12.3 gives round(24.6)/2 = 12.5 and 12.2 gives
// round(24.4)/2 = 12.0.
double Snap(double mm) { return std::round(mm * 2) / 2; }

// Reads a number typed in the property editor; "." and "," both serve.
bool ReadNumber(const QString& text, double minimum, double maximum, double& value) {
  // Fails both on text that does not parse and on a value outside minimum..maximum, both ends
  // inclusive.
  return TryReadReportNumber(text.toStdString(), value) && value >= minimum && value <= maximum;
}

// Tree caption: the bare name for non-memo objects, else name plus the memo text with whitespace
// runs collapsed, cut to 30 characters with "..." appended.
QString ObjectCaption(const TReportObject& object) {
  if (object.Kind != TReportObjectKind::Memo) return QString::fromStdString(object.Name);
  QString text = QString::fromStdString(object.Text).simplified();
  if (text.size() > 30) text = text.left(30) + QStringLiteral("...");
  return QStringLiteral("%1: %2").arg(QString::fromStdString(object.Name), text);
}

}  // namespace

// ---------------------------------------------------------------------------
// Canvas

TDesignCanvas::TDesignCanvas(TReport& report, QWidget* parent) : QWidget(parent), report_(report) {
  // Moves arrive without a pressed button too, so mouseMoveEvent can switch to the resize cursor
  // over band edges.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  // Sizes the widget from the template's bands right away.
  Relayout();
}

void TDesignCanvas::SetSelection(const TDesignSelection& selection) {
  selection_ = selection;
  update();
}

// The tool lasts for a single press: mousePressEvent clears it whether or not that press lands in
// a band.
void TDesignCanvas::SetInsertTool(TReportObjectKind kind) {
  insertTool_ = true;
  insertKind_ = kind;
  setCursor(Qt::CrossCursor);
}

// Pixel x of every band's area: the canvas margin plus the page's left margin scaled from
// millimetres.
double TDesignCanvas::Left() const { return kCanvasMargin + report_.Template().Page.MarginLeft * kPixelsPerMm; }

// Bands stack top to bottom, each taking a caption strip, its own height and a gap; the result is
// the top of the band's area below its caption. Example: band 1 after a 20 mm band 0 starts at 10
// + 16 + 20 * kPixelsPerMm + 6 + 16.
double TDesignCanvas::BandTop(int band) const {
  double y = kCanvasMargin;
  for (int i = 0; i < band; ++i) y += kCaptionHeight + report_.Template().Bands[i]->Height * kPixelsPerMm + kBandGap;
  return y + kCaptionHeight;
}

// Width is the printable width, page width minus left and right margins, in pixels.
QRectF TDesignCanvas::BandRect(int band) const {
  const TPageSettings& page = report_.Template().Page;
  double width = (page.PageWidth() - page.MarginLeft - page.MarginRight) * kPixelsPerMm;
  return QRectF(Left(), BandTop(band), width, report_.Template().Bands[band]->Height * kPixelsPerMm);
}

// Object coordinates are millimetres from the band's top-left corner; both indexes must be in
// range.
QRectF TDesignCanvas::ObjectRect(int band, int object) const {
  const TReportObject& o = *report_.Template().Bands[band]->Objects[object];
  QRectF area = BandRect(band);
  return QRectF(area.left() + o.X * kPixelsPerMm, area.top() + o.Y * kPixelsPerMm, o.Width * kPixelsPerMm,
                o.Height * kPixelsPerMm);
}

// The minimum size is what lets the scroll area scroll: page width plus both margins across, and
// the last band's bottom plus a margin and 40 spare pixels down.
void TDesignCanvas::Relayout() {
  int bands = static_cast<int>(report_.Template().Bands.size());
  double height = bands ? BandRect(bands - 1).bottom() : kCanvasMargin;
  setMinimumSize(static_cast<int>(kCanvasMargin * 2 + report_.Template().Page.PageWidth() * kPixelsPerMm),
                 static_cast<int>(height + kCanvasMargin + 40));
  update();
}

// Guards indexes kept across edits, since deleting bands can leave a stale index in the selection
// or drag state.
bool TDesignCanvas::IsBand(int band) const {
  return band >= 0 && band < static_cast<int>(report_.Template().Bands.size());
}

// Only y is tested: a band claims its caption strip above and half a handle below its bottom edge,
// the first match going down wins, and -1 means a point in the rest of a gap or past the last
// band.
int TDesignCanvas::BandAt(const QPointF& point) const {
  for (int i = 0; i < static_cast<int>(report_.Template().Bands.size()); ++i) {
    QRectF area = BandRect(i);
    if (point.y() >= area.top() - kCaptionHeight && point.y() <= area.bottom() + kHandle / 2) return i;
  }
  return -1;
}

// Paints the white page, then for each band its caption strip (blue when the band is selected), a
// dashed outline and its objects, and last the rubber band of an object being created.
void TDesignCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const TPageSettings& page = report_.Template().Page;
  int bands = static_cast<int>(report_.Template().Bands.size());
  double bottom = bands ? BandRect(bands - 1).bottom() + kCanvasMargin : 2 * kCanvasMargin;
  painter.fillRect(QRectF(kCanvasMargin, kCanvasMargin - 4, page.PageWidth() * kPixelsPerMm, bottom), Qt::white);
  for (int b = 0; b < bands; ++b) {
    const TReportBand& band = *report_.Template().Bands[b];
    QRectF area = BandRect(b);
    QRectF caption(area.left(), area.top() - kCaptionHeight, area.width(), kCaptionHeight);
    bool bandSelected = selection_.Kind == TDesignSelection::TKind::Band && selection_.Index == b;
    painter.fillRect(caption, bandSelected ? QColor(170, 200, 240) : QColor(225, 225, 225));
    painter.setPen(Qt::black);
    painter.setFont(font());
    QString title = QString::fromUtf8(BandCaption(band.Type)) + QStringLiteral(": ") + QString::fromStdString(band.Name);
    if (!band.DataSource.empty()) title += QStringLiteral(" (") + QString::fromStdString(band.DataSource) + QLatin1Char(')');
    painter.drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
    painter.setPen(QPen(QColor(180, 180, 180), 1, Qt::DashLine));
    painter.drawRect(area);
    for (int o = 0; o < static_cast<int>(band.Objects.size()); ++o) {
      const TReportObject& object = *band.Objects[o];
      QRectF r = ObjectRect(b, o);
      painter.setPen(QPen(Qt::black, 1));
      // A line runs corner to corner of its box, so a zero height makes it horizontal and a zero
      // width vertical.
      if (object.Kind == TReportObjectKind::Line) {
        painter.drawLine(r.topLeft(), r.bottomRight());
      } else if (object.Kind == TReportObjectKind::Rectangle) {
        painter.drawRect(r);
      } else {
        painter.setPen(QPen(QColor(150, 150, 150), 1, Qt::DotLine));
        painter.drawRect(r);
        painter.setPen(Qt::black);
        if (object.Frame.Left) painter.drawLine(r.topLeft(), r.bottomLeft());
        if (object.Frame.Top) painter.drawLine(r.topLeft(), r.topRight());
        if (object.Frame.Right) painter.drawLine(r.topRight(), r.bottomRight());
        if (object.Frame.Bottom) painter.drawLine(r.bottomLeft(), r.bottomRight());
        QFont font = ToQFont(object.Font);
        // Points to pixels: points * 25.4 / 72 gives millimetres, then the canvas scale; 10 pt is
        // about 3.53 mm. Never under 6 pixels.
        font.setPixelSize(std::max(6, static_cast<int>(object.Font.Size * 25.4 / 72 * kPixelsPerMm)));
        painter.setFont(font);
        int align = object.HAlign == THorzAlign::Left ? Qt::AlignLeft
                    : object.HAlign == THorzAlign::Center ? Qt::AlignHCenter
                                                           : Qt::AlignRight;
        align |= object.VAlign == TVertAlign::Top ? Qt::AlignTop
                 : object.VAlign == TVertAlign::Center ? Qt::AlignVCenter
                                                       : Qt::AlignBottom;
        if (object.WordWrap) align |= Qt::TextWordWrap;
        // The clip keeps the text inside the object's box; restore drops it again before the next
        // object.
        painter.save();
        painter.setClipRect(r);
        painter.drawText(r.adjusted(2, 1, -2, -1), align, QString::fromStdString(object.Text));
        painter.restore();
      }
      // The selected object gets a blue outline and a filled square centred on its bottom-right
      // corner as resize handle.
      if (selection_.Kind == TDesignSelection::TKind::Object && selection_.Index == b && selection_.Object == o) {
        painter.setPen(QPen(QColor(0, 90, 220), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        painter.fillRect(QRectF(r.right() - kHandle / 2, r.bottom() - kHandle / 2, kHandle, kHandle), QColor(0, 90, 220));
      }
    }
  }
  if (drag_ == TDrag::Create) {
    painter.setPen(QPen(QColor(0, 90, 220), 1, Qt::DashLine));
    // The rubber band may be dragged up or left of its start point, hence normalized.
    painter.drawRect(creating_.normalized());
  }
}

// Precedence: a pending insert tool first, then objects (handle before body), then a band's bottom
// edge, then the band itself.
void TDesignCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QPointF point = event->position();
  dragStart_ = point;
  int band = BandAt(point);
  if (insertTool_) {
    insertTool_ = false;
    unsetCursor();
    // Creation needs a band under the press; elsewhere the tool is simply dropped.
    if (band >= 0) {
      drag_ = TDrag::Create;
      dragBand_ = band;
      creating_ = QRectF(point, point);
    }
    return;
  }
  // Searched from the last band and object backwards, so where objects overlap the one painted on
  // top is hit.
  for (int b = static_cast<int>(report_.Template().Bands.size()) - 1; b >= 0; --b) {
    for (int o = static_cast<int>(report_.Template().Bands[b]->Objects.size()) - 1; o >= 0; --o) {
      QRectF r = ObjectRect(b, o);
      // The hit square is twice kHandle wide around the corner, larger than the square painted
      // there; the body counts up to 2 pixels outside its box.
      QRectF handle(r.right() - kHandle, r.bottom() - kHandle, 2 * kHandle, 2 * kHandle);
      if (!handle.contains(point) && !r.adjusted(-2, -2, 2, 2).contains(point)) continue;
      drag_ = handle.contains(point) ? TDrag::Resize : TDrag::Move;
      const TReportObject& object = *report_.Template().Bands[b]->Objects[o];
      // Starting geometry in millimetres: each move recomputes from it and the total offset since
      // the press, so snapping never accumulates.
      original_ = QRectF(object.X, object.Y, object.Width, object.Height);
      selection_ = {TDesignSelection::TKind::Object, b, o};
      if (OnSelect) OnSelect(selection_);
      update();
      return;
    }
  }
  if (band < 0) return;
  QRectF area = BandRect(band);
  // Within half a handle of the band's bottom edge the press starts a height drag; the band is
  // selected either way.
  if (std::fabs(point.y() - area.bottom()) <= kHandle / 2) {
    drag_ = TDrag::BandHeight;
    originalHeight_ = report_.Template().Bands[band]->Height;
  }
  selection_ = {TDesignSelection::TKind::Band, band, -1};
  if (OnSelect) OnSelect(selection_);
  update();
}

void TDesignCanvas::mouseMoveEvent(QMouseEvent* event) {
  QPointF point = event->position();
  // Offsets in millimetres from the press point.
  double dx = (point.x() - dragStart_.x()) / kPixelsPerMm;
  double dy = (point.y() - dragStart_.y()) / kPixelsPerMm;
  // With no drag only the cursor changes: the resize cursor over any band's bottom edge, and
  // nothing while an insert tool is pending.
  if (drag_ == TDrag::None) {
    bool onEdge = false;
    for (int b = 0; b < static_cast<int>(report_.Template().Bands.size()) && !onEdge; ++b) {
      onEdge = std::fabs(point.y() - BandRect(b).bottom()) <= kHandle / 2;
    }
    if (!insertTool_) setCursor(onEdge ? Qt::SizeVerCursor : Qt::ArrowCursor);
    return;
  }
  if (drag_ == TDrag::Create) {
    creating_.setBottomRight(point);
    update();
    return;
  }
  // Deleting with the keyboard while the mouse drags leaves nothing to drag.
  if (drag_ == TDrag::BandHeight && !IsBand(selection_.Index)) drag_ = TDrag::None;
  if (drag_ == TDrag::BandHeight) {
    // Never under 1 mm; later bands move with it, so the whole layout is redone, not just
    // repainted.
    report_.Template().Bands[selection_.Index]->Height = std::max(1.0, Snap(originalHeight_ + dy));
    Relayout();
    if (OnChanged) OnChanged();
    return;
  }
  // A Move or Resize whose selection is no longer an object has nothing to edit.
  if (selection_.Kind != TDesignSelection::TKind::Object) return;
  TReportObject& object = *report_.Template().Bands[selection_.Index]->Objects[selection_.Object];
  if (drag_ == TDrag::Move) {
    object.X = std::max(0.0, Snap(original_.x() + dx));
    object.Y = std::max(0.0, Snap(original_.y() + dy));
  } else {
    // Lines may shrink to zero either way, becoming horizontal or vertical; other objects keep at
    // least 1 mm.
    double minimum = object.Kind == TReportObjectKind::Line ? 0.0 : 1.0;
    object.Width = std::max(minimum, Snap(original_.width() + dx));
    object.Height = std::max(minimum, Snap(original_.height() + dy));
  }
  update();
  if (OnChanged) OnChanged();
}

void TDesignCanvas::mouseReleaseEvent(QMouseEvent*) {
  // Every release ends the drag; only a Create drag into a band that still exists goes on to make
  // an object.
  TDrag finished = drag_;
  drag_ = TDrag::None;
  if (finished != TDrag::Create || !IsBand(dragBand_)) return;
  QRectF area = BandRect(dragBand_);
  QRectF r = creating_.normalized();
  // Converts the rubber band to millimetres from the band's top-left corner, snapped to halves,
  // with position clamped to that corner or right and below it.
  QRectF mm((r.left() - area.left()) / kPixelsPerMm, (r.top() - area.top()) / kPixelsPerMm, r.width() / kPixelsPerMm,
            r.height() / kPixelsPerMm);
  mm = QRectF(std::max(0.0, Snap(mm.left())), std::max(0.0, Snap(mm.top())), Snap(mm.width()), Snap(mm.height()));
  // A click or tiny drag, under 2 mm both ways, gets a default size: 40 by 0 mm for a line, 30 by
  // 5 mm otherwise.
  if (mm.width() < 2 && mm.height() < 2) mm.setSize(QSizeF(insertKind_ == TReportObjectKind::Line ? 40 : 30,
                                                          insertKind_ == TReportObjectKind::Line ? 0 : 5));
  update();
  // The window's AddObject does the insert; the canvas itself leaves the template untouched here.
  if (OnCreate) OnCreate(insertKind_, dragBand_, mm);
}

// ---------------------------------------------------------------------------
// Designer window

TReportDesigner::TReportDesigner(TReport& report, QWidget* parent) : QMainWindow(parent), report_(report) {
  resize(1100, 750);
  // Created without a parent; the scroll area takes it over through setWidget.
  canvas_ = new TDesignCanvas(report_, nullptr);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(canvas_);
  scroll->setWidgetResizable(true);
  setCentralWidget(scroll);

  tree_ = new QTreeWidget(this);
  tree_->setHeaderLabel(tr("Opbouw"));
  fields_ = new QTreeWidget(this);
  fields_->setHeaderLabel(tr("Velden, variabelen en functies"));
  auto* left = new QSplitter(Qt::Vertical, this);
  left->addWidget(tree_);
  left->addWidget(fields_);
  auto* leftDock = new QDockWidget(tr("Rapport"), this);
  leftDock->setObjectName(QStringLiteral("RapportDock"));
  leftDock->setWidget(left);
  addDockWidget(Qt::LeftDockWidgetArea, leftDock);

  table_ = new QTableWidget(0, 2, this);
  table_->setHorizontalHeaderLabels({tr("Eigenschap"), tr("Waarde")});
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  memoText_ = new QPlainTextEdit(this);
  memoText_->setPlaceholderText(tr("Tekst van het memo; expressies tussen [ en ]"));
  auto* right = new QSplitter(Qt::Vertical, this);
  right->addWidget(table_);
  right->addWidget(memoText_);
  auto* rightDock = new QDockWidget(tr("Eigenschappen"), this);
  rightDock->setObjectName(QStringLiteral("EigenschappenDock"));
  rightDock->setWidget(right);
  addDockWidget(Qt::RightDockWidgetArea, rightDock);

  // A canvas click selects everywhere; a canvas drag marks the template modified and refreshes the
  // property values; a finished create drag inserts the object.
  canvas_->OnSelect = [this](const TDesignSelection& selection) { Select(selection); };
  canvas_->OnChanged = [this] {
    Changed();
    RebuildProperties();
  };
  canvas_->OnCreate = [this](TReportObjectKind kind, int band, QRectF mm) {
    AddObject(kind, band, mm.x(), mm.y(), mm.width(), mm.height());
  };
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, &TReportDesigner::TreeSelectionChanged);
  connect(fields_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { FieldActivated(item); });
  connect(table_, &QTableWidget::cellChanged, this, [this](int row, int) { PropertyEdited(row); });
  connect(memoText_, &QPlainTextEdit::textChanged, this, &TReportDesigner::MemoTextEdited);

  // Order matters: tree items must exist before Select looks for the matching one, and Select
  // fills the property table.
  CreateActions();
  RebuildTree();
  RebuildFields();
  Select({TDesignSelection::TKind::Page});
  UpdateCaption();
}

TReportDesigner::~TReportDesigner() = default;

void TReportDesigner::CreateActions() {
  QMenu* file = menuBar()->addMenu(tr("&Bestand"));
  QToolBar* toolbar = addToolBar(tr("Werkbalk"));
  toolbar->setObjectName(QStringLiteral("Werkbalk"));
  // Adds one action to a menu and, when given, to the toolbar; an empty key sequence sets no
  // shortcut.
  auto add = [this](QMenu* menu, QToolBar* bar, const QString& text, auto slot, QKeySequence key = {}) {
    QAction* action = menu->addAction(text);
    action->setShortcut(key);
    connect(action, &QAction::triggered, this, slot);
    if (bar) bar->addAction(action);
    return action;
  };
  add(file, toolbar, tr("&Opslaan"), [this] { Save(); }, QKeySequence::Save);
  add(file, nullptr, tr("Opslaan &als..."), [this] { SaveAs(); }, QKeySequence::SaveAs);
  add(file, toolbar, tr("&Voorbeeld"), [this] { Preview(); });
  file->addSeparator();
  add(file, nullptr, tr("&Sluiten"), [this] { close(); }, QKeySequence::Close);

  QMenu* insert = menuBar()->addMenu(tr("&Invoegen"));
  toolbar->addSeparator();
  add(insert, toolbar, tr("&Memo"), [this] { canvas_->SetInsertTool(TReportObjectKind::Memo); });
  add(insert, toolbar, tr("&Lijn"), [this] { canvas_->SetInsertTool(TReportObjectKind::Line); });
  add(insert, toolbar, tr("&Rechthoek"), [this] { canvas_->SetInsertTool(TReportObjectKind::Rectangle); });
  QMenu* bands = insert->addMenu(tr("&Band"));
  // One insert entry per band type, each appending a band of that type.
  for (TBandType type : {TBandType::ReportTitle, TBandType::PageHeader, TBandType::Header, TBandType::MasterData,
                         TBandType::Footer, TBandType::PageFooter}) {
    add(bands, nullptr, QString::fromUtf8(BandCaption(type)), [this, type] { AddBand(type); });
  }
  add(insert, nullptr, tr("&Variabele"), [this] { AddVariable(); });
  QMenu* edit = menuBar()->addMenu(tr("B&ewerken"));
  add(edit, toolbar, tr("&Verwijderen"), [this] { DeleteSelection(); }, QKeySequence::Delete);
}

void TReportDesigner::UpdateCaption() {
  // Falls back to a placeholder for a template not yet saved; " *" marks unsaved changes.
  QString name = report_.FileName().empty() ? tr("(nieuw formulier)") : QString::fromStdString(report_.FileName());
  setWindowTitle(tr("Formulierontwerper - %1%2").arg(name, modified_ ? QStringLiteral(" *") : QString()));
}

void TReportDesigner::Changed() {
  // The flag drives the save question in closeEvent and is cleared only by a successful save.
  modified_ = true;
  canvas_->update();
  UpdateCaption();
}

void TReportDesigner::RebuildTree() {
  // updating_ keeps the selection changes from clearing and refilling away from
  // TreeSelectionChanged.
  updating_ = true;
  tree_->clear();
  auto makeItem = [](QTreeWidgetItem* parent, const QString& text, TDesignSelection::TKind kind, int index, int object) {
    auto* item = new QTreeWidgetItem(parent, {text});
    item->setData(0, kKindRole, static_cast<int>(kind));
    item->setData(0, kIndexRole, index);
    item->setData(0, kObjectRole, object);
    return item;
  };
  TReportTemplate& t = report_.Template();
  // Top level holds the page item, the variables item, then one item per band, in this order;
  // MemoTextEdited relies on bands starting at top-level index 2.
  tree_->addTopLevelItem(makeItem(nullptr, tr("Pagina"), TDesignSelection::TKind::Page, -1, -1));
  // Kind None makes TreeSelectionChanged ignore the variables heading.
  QTreeWidgetItem* variables = makeItem(nullptr, tr("Variabelen"), TDesignSelection::TKind::None, -1, -1);
  tree_->addTopLevelItem(variables);
  for (int i = 0; i < static_cast<int>(t.Variables.size()); ++i) {
    makeItem(variables, QString::fromStdString(t.Variables[i].Name), TDesignSelection::TKind::Variable, i, -1);
  }
  for (int b = 0; b < static_cast<int>(t.Bands.size()); ++b) {
    const TReportBand& band = *t.Bands[b];
    QTreeWidgetItem* bandItem = makeItem(
        nullptr, QString::fromUtf8(BandCaption(band.Type)) + QStringLiteral(": ") + QString::fromStdString(band.Name),
        TDesignSelection::TKind::Band, b, -1);
    tree_->addTopLevelItem(bandItem);
    for (int o = 0; o < static_cast<int>(band.Objects.size()); ++o) {
      makeItem(bandItem, ObjectCaption(*band.Objects[o]), TDesignSelection::TKind::Object, b, o);
    }
  }
  tree_->expandAll();
  updating_ = false;
}

// Each leaf stores in kKindRole the text FieldActivated inserts: "[link.field]" for data fields,
// "[name]" for page counters and variables, "name(" for functions; heading items store none.
void TReportDesigner::RebuildFields() {
  fields_->clear();
  for (const auto& [link, source] : report_.DataLinks()) {
    auto* linkItem = new QTreeWidgetItem(fields_, {QString::fromStdString(link)});
    for (const std::string& field : source->FieldNames()) {
      auto* item = new QTreeWidgetItem(linkItem, {QString::fromStdString(field)});
      item->setData(0, kKindRole, QStringLiteral("[%1.%2]").arg(QString::fromStdString(link), QString::fromStdString(field)));
    }
  }
  auto* special = new QTreeWidgetItem(fields_, {tr("Paginanummers")});
  for (const char* name : {"PAGE#", "TOTALPAGES", "LINE#"}) {
    auto* item = new QTreeWidgetItem(special, {QString::fromLatin1(name)});
    item->setData(0, kKindRole, QStringLiteral("[%1]").arg(QString::fromLatin1(name)));
  }
  auto* variables = new QTreeWidgetItem(fields_, {tr("Variabelen")});
  for (const TReportVariable& variable : report_.Template().Variables) {
    auto* item = new QTreeWidgetItem(variables, {QString::fromStdString(variable.Name)});
    item->setData(0, kKindRole, QStringLiteral("[%1]").arg(QString::fromStdString(variable.Name)));
  }
  auto* functions = new QTreeWidgetItem(fields_, {tr("Functies")});
  std::map<std::string, QTreeWidgetItem*> categories;
  for (const TReportFunction* function : ReportFunctions().Functions()) {
    // One category node per distinct category, created where the category first appears; the map
    // only finds it again.
    QTreeWidgetItem*& category = categories[function->Category];
    if (!category) category = new QTreeWidgetItem(functions, {QString::fromStdString(function->Category)});
    auto* item = new QTreeWidgetItem(category, {QString::fromStdString(function->Name)});
    item->setToolTip(0, QString::fromStdString(function->Description));
    item->setData(0, kKindRole, QString::fromStdString(function->Name) + QLatin1Char('('));
  }
  fields_->expandToDepth(0);
}

// The band of a band or object selection, or null for other kinds or an index that no longer names
// a band.
TReportBand* TReportDesigner::SelectedBand() const {
  auto& bands = report_.Template().Bands;
  bool isBand = selection_.Kind == TDesignSelection::TKind::Band || selection_.Kind == TDesignSelection::TKind::Object;
  if (!isBand || selection_.Index < 0 || selection_.Index >= static_cast<int>(bands.size())) return nullptr;
  return bands[selection_.Index].get();
}

TReportObject* TReportDesigner::SelectedObject() const {
  TReportBand* band = SelectedBand();
  // Also null for a stale object index, so callers need not check indexes themselves.
  if (!band || selection_.Kind != TDesignSelection::TKind::Object) return nullptr;
  if (selection_.Object < 0 || selection_.Object >= static_cast<int>(band->Objects.size())) return nullptr;
  return band->Objects[selection_.Object].get();
}

void TReportDesigner::Select(const TDesignSelection& selection) {
  selection_ = selection;
  canvas_->SetSelection(selection);
  updating_ = true;
  // The first item whose three roles equal the selection becomes current; only the structure tree
  // is searched.
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    QTreeWidgetItem* item = *it;
    bool match = item->data(0, kKindRole).toInt() == static_cast<int>(selection.Kind) &&
                 item->data(0, kIndexRole).toInt() == selection.Index &&
                 item->data(0, kObjectRole).toInt() == selection.Object;
    if (match) {
      tree_->setCurrentItem(item);
      break;
    }
  }
  TReportObject* object = SelectedObject();
  bool memo = object && object->Kind == TReportObjectKind::Memo;
  // For anything but a memo the editor is disabled and emptied.
  memoText_->setEnabled(memo);
  memoText_->setPlainText(memo ? QString::fromStdString(object->Text) : QString());
  updating_ = false;
  RebuildProperties();
}

void TReportDesigner::TreeSelectionChanged() {
  // Ignored while code rebuilds or selects in the tree; picking the variables heading leaves the
  // selection as it was.
  if (updating_) return;
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return;
  auto kind = static_cast<TDesignSelection::TKind>(item->data(0, kKindRole).toInt());
  if (kind == TDesignSelection::TKind::None) return;
  Select({kind, item->data(0, kIndexRole).toInt(), item->data(0, kObjectRole).toInt()});
}

// One row per editable field of the selection, each a getter and setter closure over pointers into
// the template captured here, so rows must be rebuilt after any edit that adds or removes
// elements.
std::vector<TReportDesigner::TProperty> TReportDesigner::PropertiesOf(const TDesignSelection& selection) {
  using TType = TProperty::TType;
  std::vector<TProperty> result;
  auto text = [&](const QString& name, std::string* field) {
    result.push_back({name, TType::Text, {}, [field] { return QString::fromStdString(*field); },
                      [field](const QString& v) { *field = v.toStdString(); }});
  };
  // Limits as the template file keeps them, so that a saved template loads again.
  auto number = [&](const QString& name, double* field, double minimum = 0, double maximum = kReportMaxLength) {
    result.push_back({name, TType::Number, {}, [field] { return ToText(*field); },
                      [field, name, minimum, maximum](const QString& v) {
                        // Rejected input throws EReport, which SetProperty catches, and the field
                        // keeps its value.
                        double value = 0;
                        if (!ReadNumber(v, minimum, maximum, value)) throw EReport(tr("Ongeldige waarde voor %1: \"%2\"").arg(name, v).toStdString());
                        *field = value;
                      }});
  };
  auto boolean = [&](const QString& name, bool* field) {
    // Booleans travel as "1" and "0", matching the check box handling in RebuildProperties and
    // PropertyEdited.
    result.push_back({name, TType::Bool, {}, [field] { return *field ? QStringLiteral("1") : QStringLiteral("0"); },
                      [field](const QString& v) { *field = v == QLatin1String("1"); }});
  };
  auto choice = [&](const QString& name, QStringList choices, std::function<int()> get, std::function<void(int)> set) {
    // Shown by text, stored by index in the list: unknown text is ignored, and an index outside
    // the list reads as an empty string.
    result.push_back({name, TType::Choice, choices, [choices, get] { return choices.value(get()); },
                      [choices, set](const QString& v) {
                        int index = static_cast<int>(choices.indexOf(v));
                        if (index >= 0) set(index);
                      }});
  };
  auto readOnly = [&](const QString& name, const QString& value) {
    result.push_back({name, TType::ReadOnly, {}, [value] { return value; }, [](const QString&) {}});
  };
  TReportTemplate& t = report_.Template();
  switch (selection.Kind) {
    case TDesignSelection::TKind::Page: {
      TPageSettings& page = t.Page;
      text(tr("Papier"), &page.Paper);
      number(tr("Breedte"), &page.Width, kReportMinPageSize);
      number(tr("Hoogte"), &page.Height, kReportMinPageSize);
      // staand then liggend match the TPageOrientation values cast here.
      choice(tr("Oriëntatie"), {tr("staand"), tr("liggend")}, [&page] { return static_cast<int>(page.Orientation); },
             [&page](int i) { page.Orientation = static_cast<TPageOrientation>(i); });
      number(tr("Marge links"), &page.MarginLeft);
      number(tr("Marge boven"), &page.MarginTop);
      number(tr("Marge rechts"), &page.MarginRight);
      number(tr("Marge onder"), &page.MarginBottom);
      break;
    }
    case TDesignSelection::TKind::Variable: {
      if (selection.Index < 0 || selection.Index >= static_cast<int>(t.Variables.size())) break;
      TReportVariable& variable = t.Variables[selection.Index];
      text(tr("Naam"), &variable.Name);
      text(tr("Waarde"), &variable.Value);
      break;
    }
    case TDesignSelection::TKind::Band: {
      TReportBand* band = SelectedBand();
      if (!band) break;
      readOnly(tr("Soort"), QString::fromUtf8(BandCaption(band->Type)));
      text(tr("Naam"), &band->Name);
      number(tr("Hoogte"), &band->Height);
      if (band->Type == TBandType::Header || band->Type == TBandType::MasterData) {
        // The empty first entry clears the data source; a name not among the bound links is still
        // listed, so the current value shows and is kept.
        QStringList links = {QString()};
        for (const auto& entry : report_.DataLinks()) links << QString::fromStdString(entry.first);
        if (!links.contains(QString::fromStdString(band->DataSource))) links << QString::fromStdString(band->DataSource);
        choice(tr("Gegevensbron"), links,
               [band, links] { return static_cast<int>(links.indexOf(QString::fromStdString(band->DataSource))); },
               [band, links](int i) { band->DataSource = links.value(i).toStdString(); });
      }
      if (band->Type == TBandType::Header) boolean(tr("Herhalen op elke pagina"), &band->ReprintOnNewPage);
      break;
    }
    case TDesignSelection::TKind::Object: {
      TReportObject* object = SelectedObject();
      if (!object) break;
      readOnly(tr("Soort"), QString::fromUtf8(ObjectKindName(object->Kind)));
      text(tr("Naam"), &object->Name);
      number(tr("X"), &object->X);
      number(tr("Y"), &object->Y);
      number(tr("Breedte"), &object->Width);
      number(tr("Hoogte"), &object->Height);
      text(tr("Zichtbaar als"), &object->Visible);
      // Non-memo objects get only a line width after the shared rows; font, alignment and frame
      // rows are for memos.
      if (object->Kind != TReportObjectKind::Memo) {
        number(tr("Lijndikte"), &object->LineWidth);
        break;
      }
      text(tr("Lettertype"), &object->Font.Family);
      number(tr("Lettergrootte"), &object->Font.Size, 1, kReportMaxFontSize);
      boolean(tr("Vet"), &object->Font.Bold);
      boolean(tr("Cursief"), &object->Font.Italic);
      boolean(tr("Onderstreept"), &object->Font.Underline);
      choice(tr("Horizontaal"), {tr("links"), tr("midden"), tr("rechts")}, [object] { return static_cast<int>(object->HAlign); },
             [object](int i) { object->HAlign = static_cast<THorzAlign>(i); });
      choice(tr("Verticaal"), {tr("boven"), tr("midden"), tr("onder")}, [object] { return static_cast<int>(object->VAlign); },
             [object](int i) { object->VAlign = static_cast<TVertAlign>(i); });
      boolean(tr("Regels afbreken"), &object->WordWrap);
      boolean(tr("Uitrekken"), &object->Stretch);
      boolean(tr("Kader links"), &object->Frame.Left);
      boolean(tr("Kader boven"), &object->Frame.Top);
      boolean(tr("Kader rechts"), &object->Frame.Right);
      boolean(tr("Kader onder"), &object->Frame.Bottom);
      number(tr("Kaderdikte"), &object->Frame.Width);
      break;
    }
    case TDesignSelection::TKind::None: break;
  }
  return result;
}

// Bool rows become check boxes, Choice rows a combo box in the cell, ReadOnly and Text rows plain
// text; the name column cannot be edited.
void TReportDesigner::RebuildProperties() {
  updating_ = true;
  properties_ = PropertiesOf(selection_);
  table_->clearContents();
  table_->setRowCount(static_cast<int>(properties_.size()));
  for (int row = 0; row < static_cast<int>(properties_.size()); ++row) {
    const TProperty& property = properties_[row];
    auto* name = new QTableWidgetItem(property.Name);
    name->setFlags(Qt::ItemIsEnabled);
    table_->setItem(row, 0, name);
    auto* value = new QTableWidgetItem();
    switch (property.Type) {
      case TProperty::TType::Bool:
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        value->setCheckState(property.Get() == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
        break;
      case TProperty::TType::Choice: {
        value->setFlags(Qt::ItemIsEnabled);
        auto* combo = new QComboBox();
        combo->addItems(property.Choices);
        combo->setCurrentIndex(static_cast<int>(property.Choices.indexOf(property.Get())));
        // The row index is captured, so the guard skips a row no longer there after a rebuild; a
        // combo change writes at once and refreshes canvas and tree.
        connect(combo, &QComboBox::currentTextChanged, this, [this, row](const QString& text) {
          if (updating_ || row >= static_cast<int>(properties_.size())) return;
          properties_[row].Set(text);
          Changed();
          canvas_->Relayout();
          RebuildTree();
        });
        table_->setCellWidget(row, 1, combo);
        break;
      }
      case TProperty::TType::ReadOnly:
        value->setFlags(Qt::ItemIsEnabled);
        value->setText(property.Get());
        break;
      default:
        value->setText(property.Get());
        break;
    }
    table_->setItem(row, 1, value);
  }
  updating_ = false;
}

void TReportDesigner::PropertyEdited(int row) {
  // cellChanged fires for typed text and check box toggles alike; the value goes through
  // SetProperty by the row's name, and a rejected one is reported.
  if (updating_ || row < 0 || row >= static_cast<int>(properties_.size())) return;
  const TProperty& property = properties_[row];
  QTableWidgetItem* item = table_->item(row, 1);
  if (!item) return;
  QString value = property.Type == TProperty::TType::Bool ? (item->checkState() == Qt::Checked ? "1" : "0") : item->text();
  if (!SetProperty(property.Name, value)) QMessageBox::warning(this, tr("Eigenschap"), tr("Ongeldige waarde: \"%1\"").arg(value));
}

// Finds the row by display name, so of two equal names only the first is reached. A failed setter
// leaves the template unchanged but still refreshes the view, which puts the old value back in the
// cell.
bool TReportDesigner::SetProperty(const QString& name, const QString& value) {
  for (const TProperty& property : properties_) {
    if (property.Name != name) continue;
    if (property.Type == TProperty::TType::ReadOnly) return false;
    bool ok = true;
    try {
      property.Set(value);
    } catch (const EReport&) {
      ok = false;
    }
    if (ok) Changed();
    canvas_->Relayout();
    RebuildTree();
    // The editor's own cell may be the one being changed: rebuild it afterwards.
    QMetaObject::invokeMethod(this, [this] { Select(selection_); }, Qt::QueuedConnection);
    return ok;
  }
  return false;
}

// Current value of a row by display name; empty when the selection has no such row.
QString TReportDesigner::Property(const QString& name) const {
  for (const TProperty& property : properties_) {
    if (property.Name == name) return property.Get();
  }
  return {};
}

// Stores the memo text on every keystroke and retitles only its own tree item instead of
// rebuilding the tree; bands start at top-level index 2, after page and variables.
void TReportDesigner::MemoTextEdited() {
  if (updating_) return;
  TReportObject* object = SelectedObject();
  if (!object || object->Kind != TReportObjectKind::Memo) return;
  object->Text = memoText_->toPlainText().toStdString();
  Changed();
  int band = selection_.Index;
  int index = selection_.Object;
  QTreeWidgetItem* bandItem = tree_->topLevelItem(2 + band);
  if (bandItem && bandItem->child(index)) bandItem->child(index)->setText(0, ObjectCaption(*object));
}

// With a memo selected the text goes in at the editor's cursor and reaches the memo through
// MemoTextEdited; otherwise it becomes a new 40 by 5 mm memo in the selected band.
void TReportDesigner::InsertText(const QString& text) {
  TReportObject* object = SelectedObject();
  if (object && object->Kind == TReportObjectKind::Memo) {
    memoText_->insertPlainText(text);
    return;
  }
  TReportBand* band = SelectedBand();
  if (!band) {
    QMessageBox::information(this, tr("Invoegen"), tr("Kies eerst een band of een memo."));
    return;
  }
  int bandIndex = selection_.Index;
  double y = 0;
  // The memo goes below the lowest object unless it would pass the band's height, then to the top:
  // objects ending at 12 mm give y = 12 in a 20 mm band, but 0 in a 15 mm band, as 17 > 15.
  for (const auto& existing : band->Objects) y = std::max(y, existing->Y + existing->Height);
  if (y + 5 > band->Height) y = 0;
  AddObject(TReportObjectKind::Memo, bandIndex, 0, y, 40, 5);
  // AddObject already selected the new memo; Select then shows its text in the editor and
  // properties.
  SelectedObject()->Text = text.toStdString();
  Select(selection_);
  RebuildTree();
}

void TReportDesigner::FieldActivated(QTreeWidgetItem* item) {
  // Heading items carry no text and do nothing.
  QString text = item ? item->data(0, kKindRole).toString() : QString();
  if (!text.isEmpty()) InsertText(text);
}

void TReportDesigner::AddObject(TReportObjectKind kind, int band, double x, double y, double width, double height) {
  auto& bands = report_.Template().Bands;
  // An invalid band index adds nothing. The band grows to hold the object's bottom edge, and the
  // appended object becomes the selection.
  if (band < 0 || band >= static_cast<int>(bands.size())) return;
  auto object = std::make_unique<TReportObject>();
  object->Kind = kind;
  object->Name = report_.Template().UniqueObjectName(ObjectKindName(kind));
  object->X = x;
  object->Y = y;
  object->Width = width;
  object->Height = height;
  bands[band]->Objects.push_back(std::move(object));
  if (y + height > bands[band]->Height) bands[band]->Height = y + height;
  Changed();
  canvas_->Relayout();
  RebuildTree();
  Select({TDesignSelection::TKind::Object, band, static_cast<int>(bands[band]->Objects.size()) - 1});
}

void TReportDesigner::AddBand(TBandType type) {
  TReportBand* band = report_.Template().AddBand(type);
  // New Header and MasterData bands bind to the "HEADER" and "Main" links when the report has
  // them.
  if (type == TBandType::Header && report_.DataSource("HEADER")) band->DataSource = "HEADER";
  if (type == TBandType::MasterData && report_.DataSource("Main")) band->DataSource = "Main";
  Changed();
  canvas_->Relayout();
  RebuildTree();
  Select({TDesignSelection::TKind::Band, static_cast<int>(report_.Template().Bands.size()) - 1});
}

void TReportDesigner::AddVariable() {
  TReportTemplate& t = report_.Template();
  std::string name;
  // Tries Variabele1, Variabele2 and so on until a name is unused; the empty start forces at least
  // one try.
  for (int n = 1; name.empty() || t.HasVariable(name); ++n) name = "Variabele" + std::to_string(n);
  t.Variables.push_back({name, "''"});
  Changed();
  RebuildTree();
  // The fields tree lists variables for insertion, so it is rebuilt too.
  RebuildFields();
  Select({TDesignSelection::TKind::Variable, static_cast<int>(t.Variables.size()) - 1});
}

// Removes the selected object, band or variable, then selects the page so no stale index stays
// selected; Page and None delete nothing.
void TReportDesigner::DeleteSelection() {
  TReportTemplate& t = report_.Template();
  switch (selection_.Kind) {
    case TDesignSelection::TKind::Object:
      if (SelectedObject()) SelectedBand()->Objects.erase(SelectedBand()->Objects.begin() + selection_.Object);
      break;
    case TDesignSelection::TKind::Band:
      if (SelectedBand()) t.Bands.erase(t.Bands.begin() + selection_.Index);
      break;
    case TDesignSelection::TKind::Variable:
      if (selection_.Index >= 0 && selection_.Index < static_cast<int>(t.Variables.size())) {
        t.Variables.erase(t.Variables.begin() + selection_.Index);
      }
      RebuildFields();
      break;
    default: return;
  }
  Changed();
  canvas_->Relayout();
  RebuildTree();
  Select({TDesignSelection::TKind::Page});
}

bool TReportDesigner::Save() {
  // Without a file name this asks for one; false on a cancelled dialog or failed save, which keeps
  // closeEvent from closing.
  return report_.FileName().empty() ? SaveAs() : SaveTo(report_.FileName());
}

bool TReportDesigner::SaveAs() {
  QString path = QFileDialog::getSaveFileName(this, tr("Formulier opslaan"), QString::fromStdString(report_.FileName()),
                                              tr("Formulieren (*.lrf);;Alle bestanden (*)"));
  return !path.isEmpty() && SaveTo(path.toStdString());
}

// A failed save leaves the modified flag set, so closing still asks.
bool TReportDesigner::SaveTo(const std::string& path) {
  try {
    report_.SaveToFile(path);
  } catch (const EReport& e) {
    QMessageBox::critical(this, tr("Opslaan"), QString::fromStdString(e.Message()));
    return false;
  }
  modified_ = false;
  UpdateCaption();
  return true;
}

// Prepares from the current template and data links first; on failure the error is shown and no
// dialog opens. The preview then owns the prepared report.
void TReportDesigner::Preview() {
  std::unique_ptr<TPreparedReport> prepared;
  try {
    prepared = report_.Prepare();
  } catch (const std::exception& e) {
    QMessageBox::critical(this, tr("Voorbeeld"), tr("Kon het formulier niet voorbereiden.\n%1").arg(QString::fromStdString(e.what())));
    return;
  }
  QDialog dialog(this);
  dialog.setWindowTitle(tr("Voorbeeld"));
  dialog.resize(900, 700);
  auto* layout = new QVBoxLayout(&dialog);
  auto* preview = new TReportPreview(&dialog);
  layout->addWidget(preview);
  preview->SetReport(std::move(prepared));
  dialog.exec();
}

void TReportDesigner::closeEvent(QCloseEvent* event) {
  // With unsaved changes the user picks Save, Discard or Cancel; the window stays open on Cancel
  // or when saving did not succeed, a cancelled file dialog included.
  if (!modified_) {
    event->accept();
    return;
  }
  auto answer = QMessageBox::question(this, tr("Formulierontwerper"), tr("Wijzigingen in het formulier opslaan?"),
                                      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !Save())) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace notilo
