#pragma once
// Whether a window shows all it holds: every visible control inside the
// window and at least as large as its text needs, every tab of a tab widget
// in sight without scroll arrows, and every list's columns without a
// horizontal scroll bar.
#include <QWidget>

#include <string>
#include <vector>

namespace notilo::testing {

// One line per control that is cut off ("<object name> (<class>): why").
std::vector<std::string> ClippedControls(const QWidget& window);

// Shows the window as a teacher first sees it and waits until it is exposed.
void ShowAtFirstSize(QWidget& window);

}  // namespace notilo::testing
