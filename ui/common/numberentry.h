#pragma once
// Number entries take a decimal point or a decimal comma, whichever the
// teacher types, as the points grid does: a separator the entry's locale does
// not use would otherwise be dropped and "12,5" become 125.
class QApplication;

namespace notilo {

// Once per application object; later calls do nothing.
void InstallNumberEntry(QApplication& app);

}  // namespace notilo
