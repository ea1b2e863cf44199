#pragma once
// A line edit holding a folder name, with a browse button that asks for a
// folder through the prompt seam.
#include <QLineEdit>

#include <string>

class QAction;

namespace notilo {

class TDirectoryEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TDirectoryEdit(QWidget* parent = nullptr);

  std::string Directory() const { return text().toStdString(); }
  void SetDirectory(const std::string& directory) { setText(QString::fromStdString(directory)); }
  // The caption of the folder dialog.
  const std::string& DialogTitle() const { return dialogTitle_; }
  void SetDialogTitle(const std::string& title) { dialogTitle_ = title; }
  QAction* BrowseAction() const { return browse_; }
  // Asks for a folder, starting at the edit's; a chosen folder becomes the text.
  void Browse();

private:
  QAction* browse_;
  std::string dialogTitle_;
};

}  // namespace notilo
