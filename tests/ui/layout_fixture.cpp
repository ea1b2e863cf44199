/*
 * Checks a window for controls that are cut off. ClippedControls walks every child widget the
 * window holds and skips those not visible within it, those that are windows of their own, and the
 * inner parts of lists and scrolled contents. For the rest it collects one line per problem: a
 * widget reaching outside the window, a text label or button smaller than its size hint, a tab bar
 * narrower than its tabs, a list that scrolls sideways, or a tree column narrower than its texts.
 * ShowAtFirstSize shows the window and lets pending events run before any check.
 */
#include "tests/ui/layout_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

namespace notilo::testing {

namespace {

// An unnamed widget gets "?", so each line still has its prefix, e.g. "? (QLabel)".
std::string Name(const QWidget& widget) {
  const QString name = widget.objectName().isEmpty() ? QStringLiteral("?") : widget.objectName();
  return (name + QStringLiteral(" (") + QLatin1String(widget.metaObject()->className()) + QStringLiteral(")"))
      .toStdString();
}

// Width first: a size 200 wide and 30 high gives "200x30".
std::string SizeText(const QSize& size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

// A list's headers, scroll bars and corner are its own parts, and inside a
// scroll area's viewport the area scrolls what it holds: no clipping there.
bool PartOfAList(const QWidget& widget, const QWidget& window) {
  // Walks from the widget's parent up to, but not including, the window, so a widget directly
  // under the window is never treated as a part.
  for (const QWidget* parent = widget.parentWidget(); parent != nullptr && parent != &window;
       parent = parent->parentWidget()) {
    if (qobject_cast<const QAbstractItemView*>(parent) != nullptr) return true;
    // A parent that is the viewport of the scroll area above it marks the widget as scrolled
    // content.
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        area != nullptr && area->viewport() == parent)
      return true;
  }
  return false;
}

bool ShowsText(const QWidget& widget) {
  // Word-wrapping labels and empty labels are not measured against their hint; a button counts
  // when it has either a text or an icon.
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) return !label->wordWrap() && !label->text().isEmpty();
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
    return !button->text().isEmpty() || !button->icon().isNull();
  return false;
}

}  // namespace

std::vector<std::string> ClippedControls(const QWidget& window) {
  std::vector<std::string> clipped;
  // The window's rect starts at 0,0, so each widget's rectangle is mapped into window coordinates
  // before the containment test.
  const QRect inside = window.rect();
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&window) || widget->isWindow() || PartOfAList(*widget, window)) continue;
    const QRect rect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    if (!inside.contains(rect))
      clipped.push_back(Name(*widget) + ": outside the window " + SizeText(inside.size()));
    if (ShowsText(*widget)) {
      const QSize hint = widget->sizeHint();
      // Either dimension short is enough: a button 80x30 with hint 90x24 is reported as "80x30 for
      // 90x24".
      if (widget->width() < hint.width() || widget->height() < hint.height())
        clipped.push_back(Name(*widget) + ": " + SizeText(widget->size()) + " for " + SizeText(hint));
    }
    if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
      const QTabBar* bar = tabs->tabBar();
      if (bar->width() < bar->sizeHint().width())
        clipped.push_back(Name(*widget) + ": tabs " + std::to_string(bar->width()) + " wide for " +
                          std::to_string(bar->sizeHint().width()));
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
      // Any horizontal scroll range means the columns together are wider than the visible area.
      if (view->horizontalScrollBar()->maximum() > 0)
        clipped.push_back(Name(*widget) + ": columns wider than the list");
    }
    // A column narrower than its texts shows them cut short.
    if (const auto* tree = qobject_cast<const QTreeView*>(widget); tree != nullptr && tree->model() != nullptr) {
      const QAbstractItemView& view = *tree;  // where the content width is public
      for (int column = 0; column < tree->model()->columnCount(); ++column) {
        if (tree->isColumnHidden(column)) continue;
        // The width the view asks for to show the column's items; hidden columns were skipped just
        // above.
        const int needed = view.sizeHintForColumn(column);
        if (tree->columnWidth(column) < needed)
          clipped.push_back(Name(*widget) + ": column " + std::to_string(column) + " " +
                            std::to_string(tree->columnWidth(column)) + " wide for " + std::to_string(needed));
      }
    }
  }
  return clipped;
}

// The window keeps the size its layout gives it on first showing, with no resizing; processEvents
// lets the layout work posted by show finish before measuring.
void ShowAtFirstSize(QWidget& window) {
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::processEvents();
}

}  // namespace notilo::testing
