// The preview control's zoom reporting and search, and the designer's wiring.
#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

#include "base/regional.h"

#include "report/rptdesigner.h"
#include "report/rptpreview.h"
#include "tests/report/report_fixture.h"

namespace notilo {
namespace {

using WidgetTest = test::ListReportTest;

TEST_F(WidgetTest, PreviewReportsItsZoomAsAWholePercentage) {
  TReportPreview preview;
  preview.resize(900, 700);
  // The window is shown and exposed before fitting, so the zoom modes work from the real viewport
  // size.
  preview.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
  preview.SetReport(report_.Prepare());
  EXPECT_GE(preview.PageCount(), 3);
  QSignalSpy zoomSpy(&preview, &TReportPreview::ZoomChanged);

  for (int percent : {200, 150, 100, 75, 50, 25, 10}) {
    preview.SetZoomPercent(percent);
    // Whole percentages set by SetZoomPercent read back exactly.
    EXPECT_EQ(preview.ZoomPercent(), percent);
  }
  ASSERT_FALSE(zoomSpy.isEmpty());
  // ZoomChanged carries the new percentage; the last one emitted is the last one set.
  EXPECT_EQ(zoomSpy.last().at(0).toInt(), 10);

  preview.FitPageWidth();
  int pageWidth = preview.ZoomPercent();
  preview.ShowWholePage();
  int wholePage = preview.ZoomPercent();
  preview.ShowTwoPages();
  int twoPages = preview.ZoomPercent();
  EXPECT_GT(wholePage, 5);
  EXPECT_GT(pageWidth, wholePage);
  // Two pages side by side never get a larger zoom than one whole page.
  EXPECT_LE(twoPages, wholePage);
  EXPECT_EQ(zoomSpy.last().at(0).toInt(), twoPages);

  preview.resize(1400, 700);
  // Lets the resize take effect before the zoom is fitted again to the wider window.
  QApplication::processEvents();
  preview.FitPageWidth();
  EXPECT_GT(preview.ZoomPercent(), pageWidth);
}

TEST_F(WidgetTest, PreviewOfPagesWithoutSizeKeepsASaneZoom) {
  TReportPreview preview;
  preview.resize(900, 700);
  auto report = std::make_unique<TPreparedReport>();
  report->Pages.resize(2);
  // With zero page sizes, each fit mode must still keep the zoom between 5 and 1000 percent.
  for (TPreparedPage& page : report->Pages) page.Width = page.Height = 0;
  preview.SetReport(std::move(report));
  for (const auto& zoom : std::vector<std::function<void()>>{[&] { preview.FitPageWidth(); },
                                                              [&] { preview.ShowWholePage(); },
                                                              [&] { preview.ShowTwoPages(); }}) {
    zoom();
    EXPECT_GE(preview.ZoomPercent(), 5);
    EXPECT_LE(preview.ZoomPercent(), 1000);
  }
}

TEST_F(WidgetTest, PreviewFindsTextPageByPage) {
  auto prepared = report_.Prepare();
  int expectedPage = 0;
  // Finds the row's 1-based page before the report is moved into the preview; the page must be
  // after the first, so finding the row shows a page change.
  for (size_t p = 0; p < prepared->Pages.size() && !expectedPage; ++p) {
    for (const std::string& line : test::PageLines(prepared->Pages[p])) {
      if (line == "77. Leerling 77") expectedPage = static_cast<int>(p) + 1;
    }
  }
  ASSERT_GT(expectedPage, 1);
  TReportPreview preview;
  preview.resize(800, 600);
  preview.show();
  preview.SetReport(std::move(prepared));
  // The search ignores case.
  EXPECT_TRUE(preview.FindText("leerling 77"));
  EXPECT_EQ(preview.CurrentPage(), expectedPage);
  // The group header is only on page 1, so the search comes back to page 1 from a later page, and
  // running it again stays there.
  EXPECT_TRUE(preview.FindText("Groep: Klas"));
  EXPECT_EQ(preview.CurrentPage(), 1);
  EXPECT_TRUE(preview.FindText("Groep: Klas"));
  EXPECT_EQ(preview.CurrentPage(), 1);
  EXPECT_FALSE(preview.FindText("Leerling 101"));
}

TEST_F(WidgetTest, DesignerListsBandsObjectsAndFields) {
  TReportDesigner designer(report_);
  QTreeWidget* tree = designer.StructureTree();
  // Two fixed top-level items come first, then one per band, so band i sits at index 2 + i.
  ASSERT_EQ(tree->topLevelItemCount(), 2 + 6);
  EXPECT_EQ(tree->topLevelItem(1)->childCount(), 2);
  EXPECT_EQ(tree->topLevelItem(2 + 3)->childCount(), 2);

  QStringList mainFields;
  for (int i = 0; i < designer.FieldTree()->topLevelItemCount(); ++i) {
    QTreeWidgetItem* link = designer.FieldTree()->topLevelItem(i);
    if (link->text(0) != "Main") continue;
    for (int f = 0; f < link->childCount(); ++f) mainFields << link->child(f)->text(0);
  }
  // The field tree lists each source by name, with its fields as children.
  EXPECT_EQ(mainFields, QStringList({"Naam", "Punt"}));

  designer.Select({TDesignSelection::TKind::Object, 3, 1});
  EXPECT_EQ(designer.Property("X"), "100");
  // The comma is taken as a decimal separator; "abc" is refused and leaves X as it was.
  EXPECT_TRUE(designer.SetProperty("X", "12,5"));
  EXPECT_EQ(report_.Template().Bands[3]->Objects[1]->X, 12.5);
  EXPECT_FALSE(designer.SetProperty("X", "abc"));
  EXPECT_EQ(report_.Template().Bands[3]->Objects[1]->X, 12.5);
  EXPECT_TRUE(designer.SetProperty("Vet", "1"));
  EXPECT_TRUE(report_.Template().Bands[3]->Objects[1]->Font.Bold);
  EXPECT_TRUE(designer.IsModified());

  // With an object selected, the field text goes into that memo's text.
  designer.InsertText("[Main.Naam]");
  EXPECT_NE(report_.Template().Bands[3]->Objects[1]->Text.find("[Main.Naam]"), std::string::npos);

  designer.Select({TDesignSelection::TKind::Band, 4, -1});
  // With a band selected, InsertText adds a new memo to the band and selects it.
  designer.InsertText("[PAGE#]");
  ASSERT_EQ(report_.Template().Bands[4]->Objects.size(), 2u);
  EXPECT_EQ(report_.Template().Bands[4]->Objects[1]->Text, "[PAGE#]");
  EXPECT_EQ(designer.Selection(), (TDesignSelection{TDesignSelection::TKind::Object, 4, 1}));
}

TEST_F(WidgetTest, DesignerMovesSizesAndCreatesObjectsWithTheMouse) {
  TReportDesigner designer(report_);
  designer.show();
  TDesignCanvas* canvas = designer.Canvas();
  // Millimetres times kPixelsPerMm give canvas pixels; the 0.5 tolerances allow for rounding to
  // whole pixels.
  const double scale = TDesignCanvas::kPixelsPerMm;
  TReportObject& memo = *report_.Template().Bands[3]->Objects[1];

  QPoint center = canvas->ObjectRect(3, 1).center().toPoint();
  QTest::mousePress(canvas, Qt::LeftButton, {}, center);
  QTest::mouseMove(canvas, center + QPoint(static_cast<int>(10 * scale), 0));
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, center + QPoint(static_cast<int>(10 * scale), 0));
  EXPECT_EQ(designer.Selection(), (TDesignSelection{TDesignSelection::TKind::Object, 3, 1}));
  // A horizontal drag of 10 mm moves the memo from 100 to 110 and leaves Y at 0.
  EXPECT_NEAR(memo.X, 110, 0.5);
  EXPECT_EQ(memo.Y, 0);

  // One pixel in from the bottom-right corner keeps the press inside the memo's resize handle
  // area.
  QPoint corner = canvas->ObjectRect(3, 1).bottomRight().toPoint() - QPoint(1, 1);
  QPoint wider = corner + QPoint(static_cast<int>(20 * scale), 0);
  QTest::mousePress(canvas, Qt::LeftButton, {}, corner);
  QTest::mouseMove(canvas, wider);
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, wider);
  // Dragging the corner 20 mm widens the memo from 30 to 50, and the property panel shows the new
  // width.
  EXPECT_NEAR(memo.Width, 50, 0.5);
  EXPECT_EQ(designer.Property("Breedte"), QString::number(memo.Width));

  size_t before = report_.Template().Bands[0]->Objects.size();
  canvas->SetInsertTool(TReportObjectKind::Rectangle);
  QPoint start = (canvas->BandRect(0).topLeft() + QPointF(150 * scale, 1 * scale)).toPoint();
  QPoint end = start + QPoint(static_cast<int>(20 * scale), static_cast<int>(8 * scale));
  QTest::mousePress(canvas, Qt::LeftButton, {}, start);
  QTest::mouseMove(canvas, end);
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, end);
  ASSERT_EQ(report_.Template().Bands[0]->Objects.size(), before + 1);
  const TReportObject& added = *report_.Template().Bands[0]->Objects.back();
  EXPECT_EQ(added.Kind, TReportObjectKind::Rectangle);
  EXPECT_NEAR(added.X, 150, 0.5);
  EXPECT_NEAR(added.Width, 20, 0.5);
  EXPECT_NEAR(added.Height, 8, 0.5);
  // A drawn rectangle keeps the size of the drag, and its band is at least tall enough to hold it.
  EXPECT_GE(report_.Template().Bands[0]->Height, added.Y + added.Height);
}

// The Delete key works while the mouse still drags; what was dragged is gone.
TEST_F(WidgetTest, DesignerSurvivesDeletingWhatTheMouseDrags) {
  TReportDesigner designer(report_);
  designer.show();
  TDesignCanvas* canvas = designer.Canvas();
  QAction* remove = nullptr;
  for (QAction* action : designer.findChildren<QAction*>()) {
    if (action->text() == "&Verwijderen") remove = action;
  }
  ASSERT_NE(remove, nullptr);
  const QPoint down(0, static_cast<int>(5 * TDesignCanvas::kPixelsPerMm));

  QPoint edge = QPointF(canvas->BandRect(4).center().x(), canvas->BandRect(4).bottom()).toPoint();
  // Pressing on band 4's bottom edge selects the band and starts a drag.
  QTest::mousePress(canvas, Qt::LeftButton, {}, edge);
  ASSERT_EQ(designer.Selection(), (TDesignSelection{TDesignSelection::TKind::Band, 4, -1}));
  // Deleting the band mid-drag, then moving and releasing, must leave five bands and change
  // nothing else.
  remove->trigger();
  QTest::mouseMove(canvas, edge + down);
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, edge + down);
  EXPECT_EQ(report_.Template().Bands.size(), 5u);

  canvas->SetInsertTool(TReportObjectKind::Memo);
  QPoint start = canvas->BandRect(4).center().toPoint();
  // The insert tool starts a new memo in what is now band 4, and that band is then deleted before
  // the mouse is released.
  QTest::mousePress(canvas, Qt::LeftButton, {}, start);
  designer.Select({TDesignSelection::TKind::Band, 4, -1});
  remove->trigger();
  QTest::mouseMove(canvas, start + down);
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, start + down);
  EXPECT_EQ(report_.Template().Bands.size(), 4u);
}

TEST_F(WidgetTest, DesignerPropertyTableWritesThrough) {
  TReportDesigner designer(report_);
  designer.Select({TDesignSelection::TKind::Object, 3, 0});
  auto* table = designer.findChild<QTableWidget*>();
  ASSERT_NE(table, nullptr);
  auto rowOf = [table](const QString& name) {
    for (int row = 0; row < table->rowCount(); ++row) {
      if (table->item(row, 0)->text() == name) return row;
    }
    return -1;
  };
  ASSERT_GE(rowOf("Y"), 0);
  // Editing a cell writes to the template once events are processed; the table also takes a dot as
  // a decimal separator.
  table->item(rowOf("Y"), 1)->setText("2.5");
  QApplication::processEvents();
  EXPECT_EQ(report_.Template().Bands[3]->Objects[0]->Y, 2.5);
  table->item(rowOf("Uitrekken"), 1)->setCheckState(Qt::Checked);
  QApplication::processEvents();
  EXPECT_TRUE(report_.Template().Bands[3]->Objects[0]->Stretch);
  // Ticking Uitrekken rewrites the table without losing the Y value typed earlier.
  EXPECT_EQ(table->item(rowOf("Y"), 1)->text(), "2.5");
}

TEST_F(WidgetTest, DesignerPreviewShowsThePreparedPages) {
  TReportDesigner designer(report_);
  int shownPages = -1;
  // Preview opens a modal dialog; this timer runs inside its event loop, reads the page count and
  // closes the dialog so that Preview returns. With no modal widget, shownPages stays -1.
  QTimer::singleShot(0, [&shownPages] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    if (auto* preview = dialog->findChild<TReportPreview*>()) shownPages = preview->PageCount();
    dialog->close();
  });
  designer.Preview();
  EXPECT_EQ(shownPages, static_cast<int>(report_.Prepare()->Pages.size()));
}

// What the designer accepts, the template file must load again.
TEST_F(WidgetTest, DesignerRefusesValuesATemplateFileCannotHold) {
  TReportDesigner designer(report_);
  designer.Select({TDesignSelection::TKind::Object, 3, 1});
  struct TCase {
    TDesignSelection::TKind Kind;
    const char* Property;
    const char* Value;
    bool Accepted;
  };
  // Each case runs on the same template, so accepted values stay in place for the cases that
  // follow.
  const TCase cases[] = {
      {TDesignSelection::TKind::Object, "Lettergrootte", "0", false},
      {TDesignSelection::TKind::Object, "Lettergrootte", "501", false},
      {TDesignSelection::TKind::Object, "Lettergrootte", "12", true},
      {TDesignSelection::TKind::Object, "Breedte", "10001", false},
      {TDesignSelection::TKind::Object, "Breedte", "0", true},
      {TDesignSelection::TKind::Page, "Breedte", "0", false},
      {TDesignSelection::TKind::Page, "Hoogte", "9,5", false},
      {TDesignSelection::TKind::Page, "Breedte", "148", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Property) + " = " + c.Value);
    designer.Select(c.Kind == TDesignSelection::TKind::Page ? TDesignSelection{c.Kind}
                                                            : TDesignSelection{c.Kind, 3, 1});
    QString before = designer.Property(c.Property);
    EXPECT_EQ(designer.SetProperty(c.Property, c.Value), c.Accepted);
    // Selecting again refreshes the panel, so an accepted value is shown, and a refused one shows
    // the old value.
    designer.Select(designer.Selection());
    EXPECT_EQ(designer.Property(c.Property), c.Accepted ? QString(c.Value) : before);
  }
  // After all the edits, the template still survives ToText followed by FromText.
  EXPECT_NO_THROW(TReportTemplate::FromText(report_.Template().ToText()));
}

TEST_F(WidgetTest, DesignerStartsOnAnEmptyTemplateWithTheSourcesBound) {
  report_.Clear();
  TReportDesigner designer(report_);
  // An empty template leaves only the two fixed items in the tree.
  EXPECT_EQ(designer.StructureTree()->topLevelItemCount(), 2);
  for (QAction* action : designer.findChildren<QAction*>()) {
    // The Gegevens action adds a MasterData band bound to Main; the inserted field then goes into
    // that new band.
    if (action->text() == "Gegevens") action->trigger();
  }
  ASSERT_EQ(report_.Template().Bands.size(), 1u);
  EXPECT_EQ(report_.Template().Bands[0]->Type, TBandType::MasterData);
  EXPECT_EQ(report_.Template().Bands[0]->DataSource, "Main");
  designer.InsertText("[Main.Naam]");
  auto prepared = report_.Prepare();
  EXPECT_EQ(test::PageLines(prepared->Pages.back()).back(), "Leerling 100");
}

TEST_F(WidgetTest, DesignerSavesToTheLoadedFile) {
  QTemporaryDir dir;
  std::string path = dir.filePath("groep.lrf").toStdString();
  report_.SaveToFile(path);
  report_.LoadFromFile(path);
  TReportDesigner designer(report_);
  designer.Select({TDesignSelection::TKind::Page});
  // A page margin change marks the designer as modified, and Save writes to the loaded file path
  // and clears the flag.
  EXPECT_TRUE(designer.SetProperty("Marge links", "15"));
  EXPECT_TRUE(designer.Save());
  EXPECT_FALSE(designer.IsModified());
  auto saved = TReportTemplate::LoadFromFile(path);
  EXPECT_EQ(saved->Page.MarginLeft, 15);
  EXPECT_TRUE(SameTemplate(*saved, report_.Template()));
}

}  // namespace
}  // namespace notilo
