// The points grid on screen: the painted fill colours, the red frame of the
// current column, fixed parts while scrolling, and which cells a changed
// point repaints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "base/datetime.h"
#include "base/format.h"
#include "core/mdldisplay.h"
#include "tests/ui/punten_fixture.h"
#include "ui/common/colors.h"
#include "ui/punten/drawgrid.h"
#include "ui/punten/mednotilo_puntengrid.h"

namespace notilo::testing {
namespace {

const TDateTime kOctober = EncodeDateTime(2023, 10, 12, 10, 15, 0);

// Records the regions the grid's viewport repaints.
class PaintRecorder : public QObject {
public:
  // The filter stays on the viewport while the recorder lives, so create it after Show() to leave
  // the first full paint out of the record.
  explicit PaintRecorder(QWidget* viewport) { viewport->installEventFilter(this); }
  QRegion Painted;
  int Paints = 0;

protected:
  // Each paint event adds its region to the union in Painted, so Painted holds everything
  // repainted since the recorder was made.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      Painted += static_cast<QPaintEvent*>(event)->region();
      ++Paints;
    }
    // Returning false lets the viewport still paint normally; the recorder only watches.
    return false;
  }
};

class GridPaintTest : public PuntenGridTest {
protected:
  void SetUp() override {
    PuntenGridTest::SetUp();
    // A fixed 700 by 400 size keeps cell positions the same in every test, and it is small enough
    // that the 30-pupil, 25-test grid needs both scroll bars.
    grid->resize(700, 400);
  }

  void Show() {
    // Connect() runs before show() so the first paint already has the pupils and tests;
    // processEvents() then flushes the paints that were still pending.
    Connect();
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    QApplication::processEvents();
  }

  QRect Rect(TBaseToets* toets, TLeerling* leerling) const {
    // A null pupil maps to row 0, the header row of the test's column.
    return grid->CellRect(mediator->ColumnOfToets(toets), leerling != nullptr ? RowOf(leerling) : 0);
  }

  // The grid's picture: the viewport holds the cells.
  QImage Picture() const { return grid->viewport()->grab().toImage(); }

  // A point of the cell away from its text, its lines and the red frame.
  static QPoint Fill(const QRect& rect) { return rect.topLeft() + QPoint(rect.width() / 2, 2); }
};

TEST_F(GridPaintTest, FillColoursOfBelowTargetAbsentAndNotInGroup) {
  TLeerling* tekort = AddLeerling("Aerts", "3A", 1);
  TLeerling* afwezig = AddLeerling("Bosmans", "3A", 2);
  TLeerling* nieuw = AddLeerling("Claes", "3A", 3);
  TLeerling* goed = AddLeerling("Dierckx", "3A", 4);
  TIngaveToets* vorige = AddIngave("T0", 10, EncodeDate(2023, 9, 20));
  TIngaveToets* toets = AddIngave("T1", 10, kOctober);
  toets->SetGewenst(TFixed::FromInt(5));
  SetPunt(tekort, toets, 4.5);
  SetPunt(afwezig, toets, -1, "Z");
  SetPunt(nieuw, toets, 9);
  SetPunt(goed, toets, 8);
  // Nieuw joins the group three days after the test date, so on the test date that pupil is not
  // yet in the group.
  groep->Leden()->FindByLeerling(nieuw)->SetVan(kOctober + 3);
  Show();
  // Making T0 current moves the red frame off T1, so the fill pixels of T1 are read without the
  // frame over them.
  mediator->SelectToets(vorige);
  QApplication::processEvents();
  const QImage picture = Picture();
  EXPECT_EQ(PixelKleur(picture, Fill(Rect(toets, tekort))), kKleurTekort);
  EXPECT_EQ(PixelKleur(picture, Fill(Rect(toets, afwezig))), kKleurZiek);
  EXPECT_EQ(PixelKleur(picture, Fill(Rect(toets, nieuw))), kKleurNietInGroep);
  EXPECT_EQ(PixelKleur(picture, Fill(Rect(toets, goed))), kKleurToets);
  EXPECT_EQ(PixelKleur(picture, Fill(Rect(toets, nullptr))), kKleurToets);
  // Column 2 is one of the fixed pupil columns, which paint in the palette's Button colour and not
  // in a test colour.
  EXPECT_EQ(picture.pixelColor(Fill(grid->CellRect(2, 1))), grid->palette().color(QPalette::Button));
}

TEST_F(GridPaintTest, AColourLeftEmptyPaintsTheWindowColour) {
  TLeerling* leerling = AddLeerling("Aerts", "3A", 1);
  TIngaveToets* toets = AddIngave("T1", 10, kOctober);
  // A colour of -1 leaves the type without a colour, so the cell falls back to the palette's Base
  // colour.
  toetsType->SetKleur(-1);
  SetPunt(leerling, toets, 7);
  Show();
  EXPECT_EQ(Picture().pixelColor(Fill(Rect(toets, leerling))), grid->palette().color(QPalette::Base));
}

TEST_F(GridPaintTest, TheCurrentColumnCarriesARedFrameThatFollowsIt) {
  TLeerling* eerste = AddLeerling("Aerts", "3A", 1);
  TLeerling* laatste = AddLeerling("Bosmans", "3A", 2);
  TIngaveToets* t1 = AddIngave("T1", 10, EncodeDate(2023, 10, 3));
  TIngaveToets* t2 = AddIngave("T2", 10, EncodeDate(2023, 10, 4));
  Show();
  mediator->SelectToets(t1);
  QApplication::processEvents();
  const int red = 0x0000FF;
  // Each call grabs a new picture, so it shows the grid as it is after the latest change.
  auto frame = [&](TBaseToets* toets, TLeerling* leerling) {
    const QImage picture = Picture();
    const QRect rect = Rect(toets, leerling);
    // The left edge runs from just inside the cell's left border.
    return PixelKleur(picture, QPoint(rect.left() + 1, rect.center().y())) == red;
  };
  // The frame spans the whole column, from the header down to the last pupil, and only the current
  // column has it.
  EXPECT_TRUE(frame(t1, nullptr));
  EXPECT_TRUE(frame(t1, eerste));
  EXPECT_TRUE(frame(t1, laatste));
  EXPECT_FALSE(frame(t2, eerste));
  const QImage picture = Picture();
  const QRect header = Rect(t1, nullptr);
  const QRect last = Rect(t1, laatste);
  EXPECT_EQ(PixelKleur(picture, QPoint(header.center().x(), header.top() + 1)), red) << "top edge in the header";
  // The bottom edge is checked 3 pixels above the cell's bottom, inside the last pupil's cell.
  EXPECT_EQ(PixelKleur(picture, QPoint(last.center().x(), last.bottom() - 3)), red) << "bottom edge under the last pupil";
  // SetCol changes the current column on the grid itself, not through the mediator, and the frame
  // must still follow it.
  grid->SetCol(mediator->ColumnOfToets(t2));
  QApplication::processEvents();
  EXPECT_FALSE(frame(t1, eerste));
  EXPECT_TRUE(frame(t2, eerste));
}

// How much a line stands out from what is behind it (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    // This undoes the gamma of each channel, from 0 to 1, before the channels are weighted.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  // Adding 0.05 keeps the ratio finite. Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and
  // equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(GridPaintTest, TheCurrentColumnsFrameStandsOutOnRedAndGreenCells) {
  TLeerling* tekort = AddLeerling("Aerts", "3A", 1);
  TLeerling* goed = AddLeerling("Bosmans", "3A", 2);
  TLeerling* wit = AddLeerling("Claes", "3A", 3);
  TIngaveToets* toets = AddIngave("T1", 10, kOctober);
  toets->SetGewenst(TFixed::FromInt(5));
  // The cells of T1 are green for a point at or above the target of 5, and red below it.
  toetsType->SetKleur(0x0000C000);  // green
  SetPunt(tekort, toets, 3);
  SetPunt(goed, toets, 8);
  TIngaveToets* ander = AddIngave("T2", 10, kOctober + 1);
  // With no evaluation type the column of T2 gets a light fill, the third case in the loop.
  ander->SetTypeBeoordeling(nullptr);
  Show();
  for (auto [toetsOfCell, leerling] : {std::pair<TBaseToets*, TLeerling*>{toets, tekort}, {toets, goed}, {ander, wit}}) {
    // Selecting the cell's own column puts the frame on that cell before its left edge is sampled.
    mediator->SelectToets(toetsOfCell);
    QApplication::processEvents();
    const QImage picture = Picture();
    const QRect rect = Rect(toetsOfCell, leerling);
    const QColor fill = picture.pixelColor(Fill(rect));
    const QColor edge = picture.pixelColor(QPoint(rect.left() + 1, rect.center().y()));
    SCOPED_TRACE(fill.name().toStdString());
    // A ratio of at least 3 must hold on every fill, so on red or green cells the frame may use a
    // colour other than red.
    EXPECT_GE(Contrast(edge, fill), 3.0) << "frame " << edge.name().toStdString();
  }
  // On a light cell the frame keeps its red.
  EXPECT_EQ(PixelKleur(Picture(), QPoint(Rect(ander, wit).left() + 1, Rect(ander, wit).center().y())), 0x0000FF);
}

TEST_F(GridPaintTest, AColumnWidensWhenAChangedPointNoLongerFitsAndTheTextKeepsClearOfTheFrame) {
  TLeerling* leerling = AddLeerling("Aerts", "3A", 1);
  // A maximum of 100000 lets a large point be stored, so the column must grow after the change.
  TIngaveToets* toets = AddIngave("T1", 100000, kOctober);
  TBasePunt* punt = SetPunt(leerling, toets, 1);
  Show();
  const int col = mediator->ColumnOfToets(toets);
  const int before = grid->ColWidths(col);
  punt->GetValue()->SetAsFloat(TFixed::FromDouble(1234567.25));
  QApplication::processEvents();
  const std::string text = mediator->CellAt(col, RowOf(leerling))->GetText();
  // The point is shown with a decimal comma.
  ASSERT_EQ(text, "1234567,25");
  const int needed = grid->fontMetrics().horizontalAdvance(QString::fromStdString(text));
  EXPECT_GT(grid->ColWidths(col), before);
  // Centred, with room on each side for the current column's frame.
  EXPECT_GE(grid->ColWidths(col), needed + 12);
}

TEST_F(GridPaintTest, PupilColumnsAndHeaderRowStayWhileThePointsScroll) {
  std::vector<TLeerling*> leerlingen;
  for (int i = 0; i < 30; ++i) leerlingen.push_back(AddLeerling(Format("Leerling %02d", i), "3A", i + 1));
  std::vector<TIngaveToets*> kolommen;
  for (int i = 0; i < 25; ++i) kolommen.push_back(AddIngave(Format("T%02d", i), 10, EncodeDate(2023, 10, 1 + i)));
  // Giving the last column the total type makes it recognisable by its fill once it is scrolled
  // into view.
  kolommen[24]->SetTypeBeoordeling(totaalType);
  Show();
  const QRect kop = grid->CellRect(2, 0);
  const QRect eersteKop = Rect(kolommen[0], nullptr);
  ASSERT_GT(grid->horizontalScrollBar()->maximum(), 0);
  ASSERT_GT(grid->verticalScrollBar()->maximum(), 0);
  // Scrolling to both maxima brings the last test column and the last pupil into view.
  grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
  QApplication::processEvents();
  // The pupil columns keep their place across, the header row keeps its place down.
  EXPECT_EQ(grid->CellRect(2, 0), kop);
  EXPECT_EQ(grid->CellRect(2, 30).left(), kop.left());
  EXPECT_LT(grid->CellRect(2, 1).top(), kop.bottom()) << "the first pupil has scrolled up under the header";
  // The header row does not move down; its top stays at 0 while the first test column shifts left.
  EXPECT_EQ(Rect(kolommen[0], nullptr).top(), 0);
  EXPECT_LT(Rect(kolommen[0], nullptr).left(), eersteKop.left());
  const QImage picture = Picture();
  // The last column is in sight, right of the fixed columns, in the fixed header row.
  const QRect laatste = Rect(kolommen[24], nullptr);
  EXPECT_GT(laatste.left(), kop.right());
  EXPECT_EQ(PixelKleur(picture, Fill(laatste)), kKleurTotaal);
  EXPECT_EQ(PixelKleur(picture, Fill(Rect(kolommen[24], leerlingen[29]))), kKleurTotaal);
  // What lies under the fixed parts is painted by the fixed cells.
  EXPECT_EQ(picture.pixelColor(Fill(kop)), grid->palette().color(QPalette::Button));
  EXPECT_EQ(picture.pixelColor(Fill(grid->CellRect(2, 30))), grid->palette().color(QPalette::Button));
  // Just below the header, the first pupil rows have scrolled out of sight, and the fixed pupil
  // cells that took their place show Button.
  EXPECT_EQ(picture.pixelColor(QPoint(kop.center().x(), kop.bottom() + 5)), grid->palette().color(QPalette::Button));
  // At y = 5 the last column's header is still drawn with the total colour, because the header row
  // does not scroll.
  EXPECT_EQ(PixelKleur(picture, QPoint(laatste.center().x(), 5)), kKleurTotaal);
  // Keyboard moves bring the current cell into sight.
  grid->MoveTo(3, 1);
  EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
}

TEST_F(GridPaintTest, AChangedPointRepaintsItsCellItsHeaderAndTheDependentCellsOfItsRow) {
  TLeerling* a = AddLeerling("Aerts", "3A", 1);
  TLeerling* b = AddLeerling("Bosmans", "3A", 2);
  TIngaveToets* t1 = AddIngave("T1", 10, EncodeDate(2023, 10, 3));
  TIngaveToets* t2 = AddIngave("T2", 10, EncodeDate(2023, 10, 4));
  TBerekenToets* tot = AddBereken("TOT", "T1+T2", EncodeDate(2023, 10, 5));
  TBasePunt* punt = SetPunt(a, t1, 4);
  SetPunt(b, t1, 6);
  SetPunt(a, t2, 5);
  Show();
  // The recorder is made after Show(), so only the paints caused by the change are counted.
  PaintRecorder recorder(grid->viewport());
  punt->GetValue()->SetAsFloat(TFixed::FromInt(8));
  QApplication::processEvents();
  ASSERT_GT(recorder.Paints, 0);
  // Only the cell of pupil a in T1, the T1 header, and the TOT cell and TOT header that depend on
  // T1 are repainted. T2 and pupil b's row are left alone.
  const QRegion expected = QRegion(Rect(t1, a)) + Rect(t1, nullptr) + Rect(tot, a) + Rect(tot, nullptr);
  EXPECT_EQ(recorder.Painted, expected);
  EXPECT_FALSE(recorder.Painted.intersects(Rect(t2, a)));
  EXPECT_FALSE(recorder.Painted.intersects(Rect(t1, b)));
  // TOT is worked out again: 8 + 5 = 13.
  EXPECT_EQ(mediator->CellAt(mediator->ColumnOfToets(tot), RowOf(a))->GetText(), "13");
  // Painting works out calculated values again without asking for more paints.
  recorder.Paints = 0;
  QApplication::processEvents();
  // If working out a value during paint scheduled another paint, this second round would record
  // paints and loop.
  EXPECT_EQ(recorder.Paints, 0);
}

}  // namespace
}  // namespace notilo::testing
