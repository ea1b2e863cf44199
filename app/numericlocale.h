#pragma once
// Qt's application object switches the C library to the desktop's locale;
// numbers the C library prints or reads (libxlsxwriter's cells, the log) go
// back to the C way, so no file depends on the desktop. The windows take the
// desktop's conventions from the regional settings instead. The program's
// start-up and every test program call it after making the application object.
#include <clocale>

namespace notilo {

inline void UseCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace notilo
