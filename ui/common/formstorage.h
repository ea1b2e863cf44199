#pragma once
// Window positions and sizes in the per-user configuration file notilo.ini,
// one section per window class. The file is read and written whole, so the
// configuration's sections and every other window's section survive.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <string>

namespace notilo {

class TMyIniPropStorage : public QObject {
  Q_OBJECT
public:
  // Named "IPS" + section. Restores the stored position at once, and stores
  // the position when the window hides, or when the storage is destroyed
  // while the window is still shown.
  TMyIniPropStorage(QWidget* window, std::string section, std::string fileName);
  ~TMyIniPropStorage() override;

  const std::string& Section() const { return section_; }
  const std::string& FileName() const { return fileName_; }
  // A value other than -1 was stored under "<component>_Left".
  bool PositionFound() const { return positionFound_; }
  // Whether Height and Width are stored as well.
  bool StoresSize() const;

  void Restore();
  void Save();
  // On its first opening, a window that works with long lists takes this
  // share of the screen's free room (width and height), centred on it, when
  // that is more than it asks for itself; 0 keeps its own size. Called
  // before the window is first shown, it sizes and places the window at
  // once, as a stored size and place are.
  void SetScreenShare(double width, double height);
  // The first size of a window that has none stored: at least what its
  // contents ask for and its share of the screen, within the screen's free
  // room (`available`; without it, that of the window's screen). Once only.
  void FitFirstSize();
  void FitFirstSize(const QRect& available);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::string key(const char* property) const;
  QPointer<QWidget> window_;
  std::string section_;
  std::string fileName_;
  std::string component_;
  bool positionFound_ = false;
  bool shown_ = false;
  bool fitted_ = false;
  double shareWidth_ = 0;
  double shareHeight_ = 0;
};

// The file the storage uses: notilo.ini in the per-user configuration folder.
std::string WindowStorageFileName();

// Shrinks the window to the free room and moves it into it, so that its
// title bar and its buttons are on screen; the window's minimum size holds.
void FitOnScreen(QWidget& window, const QRect& available);

}  // namespace notilo
