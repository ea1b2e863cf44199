#pragma once
// What every window shares: the common set-up (tool buttons, scaling from the
// configured design resolution, position storage, caption), the processing
// window that disables every command during a long operation, and the
// version caption of the main window's status bar.
#include <string>

class QWidget;

namespace notilo {

class TMyIniPropStorage;

// Common set-up of a window, called once its controls exist. The window's
// class name (its meta-object's, without namespace) names its storage section.
TMyIniPropStorage* SetupForm(QWidget* window, const std::string& captionSuffix = "");
// "[<gradebook name>] : <suffix>"; an empty suffix leaves the caption alone;
// without an open gradebook the caption is the suffix.
void SetFormCaption(QWidget* window, const std::string& suffix);
// Scales the control and its children from the design resolution to the
// screen's; nothing when they are equal.
void ScaleControl(QWidget* control, int designDPI);
// A size scaled with the configured DesignDPI; unchanged when that is 0.
int ScaleX(int size);
int ScaleY(int size);
// Rounds size * screen / design to the nearest pixel, halves away from zero.
int ScaleSize(int size, int screenDPI, int designDPI);
// The design resolutions that scale windows; any other value scales nothing.
constexpr int kMinDesignDPI = 48;
constexpr int kMaxDesignDPI = 480;
// The resolution itself when it lies in that range, otherwise 0.
int UsableDesignDPI(int designDPI);

// The window class name as the storage and the logs know it ("TMainForm").
std::string WindowClassName(const QWidget* window);

void StartProcessing(const std::string& message);
void EndProcessing();
bool IsProcessing();
// The processing window's status text (empty without one).
std::string ProcessingStatusText();

// Pairs StartProcessing with EndProcessing, also on failure.
class TProcessingScope {
public:
  explicit TProcessingScope(const std::string& message) { StartProcessing(message); }
  ~TProcessingScope() { EndProcessing(); }
  TProcessingScope(const TProcessingScope&) = delete;
  TProcessingScope& operator=(const TProcessingScope&) = delete;
};

// "Versie: %s" with the program's version, or "(onbekend)".
std::string GetVersionCaption();

// The main window, which StartProcessing disables and whose tool buttons keep
// their captions; set by the main window.
void SetMainWindow(QWidget* window);
QWidget* MainWindow();

}  // namespace notilo
