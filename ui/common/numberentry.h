#pragma once
// Number entries take a decimal point or a decimal comma, whichever the
// teacher types, as the points grid does: a separator the entry's locale does
// not use would otherwise be dropped and "12,5" become 125. A text an entry
// cannot read whole ("1.234,5") or a value beyond its range (950 where 900 is
// the most) is refused with a message, never shortened key by key to 95.
class QApplication;

namespace notilo {

// Once per application object; later calls do nothing.
void InstallNumberEntry(QApplication& app);

}  // namespace notilo
