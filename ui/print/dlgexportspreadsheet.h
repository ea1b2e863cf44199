#pragma once
// The export dialog: which file, which format and which test and pupil details
// the spreadsheet export writes.
#include <QDialog>

#include <string>
#include <vector>

#include "ui/print/mdlspreadsheet.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace notilo {

class TSpreadSheertExportForm : public QDialog {
  Q_OBJECT

public:
  explicit TSpreadSheertExportForm(QWidget* parent = nullptr);

  // Ticks every box whose option bit is set and unticks the others.
  void SetOptions(int options);
  // The bits of the ticked boxes.
  int GetOptions() const;
  // The format number: the combo index plus 1.
  void SetFormat(int format);
  int GetFormat() const;
  // The edit's file name; a name without extension gets the chosen format's.
  std::string GetFileName() const;
  // Chooses the format that the file name's extension asks for.
  void FileNameChanged(const std::string& fileName);

  // The save dialog of the file-name edit.
  void FEExportButtonClick();
  // A file picked in the save dialog.
  void FEExportAcceptFileName(const std::string& fileName);
  // The edit left after typing.
  void FEExportEditingDone();

private:
  struct TOptionBox {
    QCheckBox* Box;
    int Bit;
  };

  void FormCreate();
  void CBFormatChange();
  void UpdateButtons();

  QLabel* LFEExport = nullptr;
  QLineEdit* FEExport = nullptr;
  QPushButton* FEExportButton = nullptr;
  QGroupBox* Toetsen = nullptr;
  QGroupBox* Leerlingen = nullptr;
  QLabel* LCBFormat = nullptr;
  QComboBox* CBFormat = nullptr;
  QDialogButtonBox* BPExport = nullptr;
  QPushButton* OKButton = nullptr;
  // Every box with its option bit: the bits follow the boxes, not their places.
  std::vector<TOptionBox> optionBoxes_;
};

// The export choices, handed in as presets and read back on OK.
struct TSpreadsheetExportChoice {
  int Options = kDefaultExportOptions;
  int Format = efExcel5;
  std::string FileName;
};

// Shows the export dialog with the choice's options and format; true with the
// choice read back when the teacher confirmed.
bool ShowExportSpreadsheet(TSpreadsheetExportChoice& choice);

// Before anything is written: an Excel 5 export of texts Windows-1252 cannot
// hold (ı, ş, ł...) is named to the teacher, who may export as Excel 8
// instead (the same .xls file) or stop. False when the teacher stopped.
bool ConfirmExportFormat(TExportPuntenBlad& exporter);

}  // namespace notilo
