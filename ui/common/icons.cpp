#include "ui/common/icons.h"

#include <QFile>

// The resource lives in the static ui library; it must be registered by name.
static void InitNotiloResources() { Q_INIT_RESOURCE(icons); }

namespace notilo {

QIcon NotiloIcon(const char* name) {
  static const bool registered = [] {
    InitNotiloResources();
    return true;
  }();
  (void)registered;
  const QString path = QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name));
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace notilo
