#pragma once
// The program's icons: our own SVGs in the Qt resource ":/icons/<name>.svg".
#include <QIcon>

namespace notilo {

// An empty icon when the name is unknown.
QIcon NotiloIcon(const char* name);

}  // namespace notilo
