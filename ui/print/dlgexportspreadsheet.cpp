/*
 * Lets the teacher pick a target file, a spreadsheet format and which test and pupil details to
 * export. The file name and the format follow each other. A typed or picked extension chooses the
 * format through FileNameChanged. A new format rewrites a recognised extension in CBFormatChange.
 * GetFileName adds the format's extension to a bare name. The check boxes map to option bits
 * through optionBoxes_, so options pass in and out as one integer. ConfirmExportFormat runs later,
 * on the exporter itself, and may move an Excel 5 export to Excel 8.
 */
#include "ui/print/dlgexportspreadsheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "base/textutil.h"
#include "ui/common/commands.h"
#include "ui/common/dialogparts.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/prompts.h"

namespace notilo {

namespace {

constexpr const char* kSaveCaption = "Geef een bestand op om gegevens in te schrijven";
constexpr const char* kSaveFilter =
    "Excel 5, 8 (*.xls)|*.xls|Excel 2007 (*.xlsx)|*.xlsx|Openoffice Calc (*.ods)|*.Ods|Alle bestanden|*.*";

// Pairs a check box caption with the option bit that box sets or reads.
struct TBoxDef {
  const char* Caption;
  int Bit;
};
// The boxes in the order they are shown, each with its own bit.
constexpr TBoxDef kToetsenBoxes[] = {{"Code", eoCode},         {"Datum", eoDatum}, {"Maximum", eoMaximum},
                                     {"Omschrijving", eoOmschrijving}, {"Groep", eoGroep}, {"Vak", eoVak}};
constexpr TBoxDef kLeerlingenBoxes[] = {{"Voornaam", eoVoornaam},
                                        {"Naam", eoNaam},
                                        {"Stamboeknummer", eoStamboekNummer},
                                        {"Klas", eoKlas},
                                        {"KlasNummer", eoKlasNummer}};

constexpr const char* kFormatItems[] = {"Excel 5", "Excel 8", "OpenOffice", "Excel 2007 (Open document)"};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Where the extension's dot is: the last dot of the name part, npos without one.
size_t ExtensionDot(const std::string& fileName) {
  // Only '/' counts as a directory separator here. In "dir.v2/file" the dot lies before the slash,
  // so the name has no extension.
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot;
}

// The extension in lower case without its dot; empty without one.
std::string LowerExtension(const std::string& fileName) {
  const size_t dot = ExtensionDot(fileName);
  // A trailing dot, as in "punten.", gives an empty extension, the same as no dot at all.
  return dot == std::string::npos ? std::string() : LowerCase(fileName.substr(dot + 1));
}

// An extension that one of the formats writes.
bool IsFormatExtension(const std::string& lowerExtension) {
  return lowerExtension == "xls" || lowerExtension == "xlsx" || lowerExtension == "ods";
}

// Appends the new boxes to `boxes` in the order of `defs`, which the constructor relies on to pair
// each box with its bit by index.
QGroupBox* MakeCheckGroup(QWidget* parent, const char* caption, const TBoxDef* defs, size_t count,
                          std::vector<QCheckBox*>& boxes) {
  auto* group = new QGroupBox(caption, parent);
  group->setObjectName(caption);
  auto* layout = new QVBoxLayout(group);
  for (size_t i = 0; i < count; ++i) {
    auto* box = new QCheckBox(defs[i].Caption, group);
    box->setObjectName(defs[i].Caption);
    layout->addWidget(box);
    boxes.push_back(box);
  }
  // The stretch keeps the boxes at the top when the other group is taller.
  layout->addStretch();
  return group;
}

}  // namespace

TSpreadSheertExportForm::TSpreadSheertExportForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SpreadSheertExportForm");
  setWindowTitle("Exporteren naar rekenblad");

  FEExport = new QLineEdit(this);
  FEExport->setObjectName("FEExport");
  FEExport->setMinimumWidth(320);
  LFEExport = FormLabel("&Bestand", FEExport, this);
  LFEExport->setObjectName("LFEExport");
  FEExportButton = new QPushButton("...", this);
  FEExportButton->setObjectName("FEExportButton");
  FEExportButton->setToolTip(kSaveCaption);
  FEExportButton->setAutoDefault(false);
  FEExportButton->setFixedWidth(FEExportButton->fontMetrics().horizontalAdvance("...") + 20);

  std::vector<QCheckBox*> toetsenBoxes;
  std::vector<QCheckBox*> leerlingenBoxes;
  Toetsen = MakeCheckGroup(this, "Toetsen", kToetsenBoxes, std::size(kToetsenBoxes), toetsenBoxes);
  Leerlingen = MakeCheckGroup(this, "Leerlingen", kLeerlingenBoxes, std::size(kLeerlingenBoxes), leerlingenBoxes);
  // The vectors were filled in table order, so index i of each matches entry i of its table.
  for (size_t i = 0; i < toetsenBoxes.size(); ++i) optionBoxes_.push_back({toetsenBoxes[i], kToetsenBoxes[i].Bit});
  for (size_t i = 0; i < leerlingenBoxes.size(); ++i)
    optionBoxes_.push_back({leerlingenBoxes[i], kLeerlingenBoxes[i].Bit});

  CBFormat = new QComboBox(this);
  CBFormat->setObjectName("CBFormat");
  for (const char* item : kFormatItems) CBFormat->addItem(item);
  CBFormat->setCurrentIndex(0);
  LCBFormat = FormLabel("&Formaat", CBFormat, this);
  LCBFormat->setObjectName("LCBFormat");

  BPExport = new QDialogButtonBox(this);
  BPExport->setObjectName("BPExport");
  OKButton = BPExport->addButton("&OK", QDialogButtonBox::AcceptRole);
  QPushButton* cancelButton = BPExport->addButton("&Annuleren", QDialogButtonBox::RejectRole);
  OKButton->setDefault(true);

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(LFEExport);
  fileRow->addWidget(FEExport, 1);
  fileRow->addWidget(FEExportButton);
  auto* groups = new QHBoxLayout;
  groups->addWidget(Toetsen);
  groups->addWidget(Leerlingen);
  auto* formatRow = new QHBoxLayout;
  formatRow->addWidget(LCBFormat);
  formatRow->addWidget(CBFormat, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fileRow);
  layout->addLayout(groups);
  layout->addLayout(formatRow);
  layout->addWidget(BPExport);

  // Tab order follows the layout: file, browse button, the test boxes, the pupil boxes, format,
  // then OK and Cancel.
  std::vector<QWidget*> tabOrder{FEExport, FEExportButton};
  tabOrder.insert(tabOrder.end(), toetsenBoxes.begin(), toetsenBoxes.end());
  tabOrder.insert(tabOrder.end(), leerlingenBoxes.begin(), leerlingenBoxes.end());
  tabOrder.insert(tabOrder.end(), {CBFormat, OKButton, cancelButton});
  for (size_t i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

  connect(FEExportButton, &QPushButton::clicked, this, [this] { Guard([this] { FEExportButtonClick(); }); });
  connect(FEExport, &QLineEdit::editingFinished, this, [this] { Guard([this] { FEExportEditingDone(); }); });
  connect(FEExport, &QLineEdit::textChanged, this, [this] { Guard([this] { UpdateButtons(); }); });
  connect(CBFormat, &QComboBox::currentIndexChanged, this, [this] { Guard([this] { CBFormatChange(); }); });
  // A name typed and confirmed at once still sets the format before the dialog closes.
  connect(BPExport, &QDialogButtonBox::accepted, this, [this] {
    Guard([this] {
      FEExportEditingDone();
      accept();
    });
  });
  connect(BPExport, &QDialogButtonBox::rejected, this, [this] { Guard([this] { reject(); }); });

  // The edit starts empty, so OK starts disabled until a non-blank name is entered.
  UpdateButtons();
  FEExport->setFocus();
  FormCreate();
}

void TSpreadSheertExportForm::FormCreate() { SetupForm(this); }

void TSpreadSheertExportForm::SetOptions(int options) {
  for (const TOptionBox& option : optionBoxes_) option.Box->setChecked((options & option.Bit) != 0);
}

int TSpreadSheertExportForm::GetOptions() const {
  int options = 0;
  for (const TOptionBox& option : optionBoxes_)
    if (option.Box->isChecked()) options |= option.Bit;
  return options;
}

void TSpreadSheertExportForm::SetFormat(int format) {
  // Numbers outside 1..kExportFormatCount leave the current choice, so a bad preset falls back to
  // the first item.
  if (format >= 1 && format <= kExportFormatCount) CBFormat->setCurrentIndex(format - 1);
}

int TSpreadSheertExportForm::GetFormat() const { return CBFormat->currentIndex() + 1; }

std::string TSpreadSheertExportForm::GetFileName() const {
  std::string name = FEExport->text().toStdString();
  // An empty name, or one with any extension (even a non-format one such as ".txt"), is returned
  // as typed.
  if (name.empty() || !LowerExtension(name).empty()) return name;
  // A bare trailing dot is no extension: the format's takes its place.
  if (ExtensionDot(name) != std::string::npos) name.pop_back();
  // "cijfers" becomes "cijfers" plus the chosen format's extension, and "cijfers." the same after
  // its dot is dropped.
  return name + ExportFormatExtension(GetFormat());
}

void TSpreadSheertExportForm::FileNameChanged(const std::string& fileName) {
  const std::string extension = LowerExtension(fileName);
  if (extension == "xls") {
    // An .xls name keeps Excel 5 or Excel 8, whichever is chosen, and only moves off the two
    // formats that write other extensions.
    if (GetFormat() == efOpenOffice || GetFormat() == efExcel2007) SetFormat(efExcel5);
  } else if (extension == "xlsx") {
    SetFormat(efExcel2007);
  } else if (extension == "ods") {
    SetFormat(efOpenOffice);
  }
}

void TSpreadSheertExportForm::FEExportButtonClick() {
  std::string fileName = FEExport->text().toStdString();
  // The save prompt starts from the current text and the chosen format's extension; cancelling
  // leaves the edit unchanged.
  if (!PromptForFileName(kSaveCaption, kSaveFilter, ExportFormatExtension(GetFormat()), fileName)) return;
  FEExport->setText(Q(fileName));
  FEExportAcceptFileName(fileName);
}

void TSpreadSheertExportForm::FEExportAcceptFileName(const std::string& fileName) { FileNameChanged(fileName); }

// GetFileName is used rather than the raw text, so a bare name counts as having the current
// format's extension and the format stays put.
void TSpreadSheertExportForm::FEExportEditingDone() { FileNameChanged(GetFileName()); }

// A new format takes the file name's extension along when that extension is
// one of the formats', so the file's content always matches its name.
void TSpreadSheertExportForm::CBFormatChange() {
  const std::string name = FEExport->text().toStdString();
  const std::string extension = LowerExtension(name);
  const std::string wanted = ExportFormatExtension(GetFormat());
  // Nothing changes for a name without a format extension, for an empty wanted extension, or when
  // the extension already matches. "uit.xls" switched to a format writing ".ods" becomes
  // "uit.ods", while "uit.txt" stays.
  if (!IsFormatExtension(extension) || wanted.empty() || "." + extension == wanted) return;
  FEExport->setText(Q(name.substr(0, ExtensionDot(name)) + wanted));
}

// Whitespace alone does not count as a file name.
void TSpreadSheertExportForm::UpdateButtons() { OKButton->setEnabled(!Trim(FEExport->text().toStdString()).empty()); }

bool ShowExportSpreadsheet(TSpreadsheetExportChoice& choice) {
  TSpreadSheertExportForm form(DialogParent());
  // Only options and format are preset; the file name starts empty each time.
  form.SetOptions(choice.Options);
  form.SetFormat(choice.Format);
  if (form.exec() != QDialog::Accepted) return false;
  choice.Format = form.GetFormat();
  choice.FileName = form.GetFileName();
  choice.Options = form.GetOptions();
  return true;
}

bool ConfirmExportFormat(TExportPuntenBlad& exporter) {
  // Only Excel 5 is limited to Windows-1252, so other formats pass without a question.
  if (exporter.Format() != efExcel5) return true;
  const std::vector<std::string> texts = exporter.TextsOutsideCP1252();
  if (texts.empty()) return true;
  constexpr size_t kShown = 5;
  std::string list;
  // At most five names are listed. With seven texts the message shows the first five followed by
  // ", ...".
  for (size_t i = 0; i < std::min(texts.size(), kShown); ++i) list += (i > 0 ? ", " : "") + texts[i];
  if (texts.size() > kShown) list += ", ...";
  const std::string text = "Excel 5 kan niet alle tekens van deze namen bewaren: " + list +
                           ".\nIn een Excel 5-bestand zou elk van die tekens een \"?\" worden.\n"
                           "Excel 8 bewaart ze ongewijzigd, in hetzelfde .xls-bestand.";
  // Any answer other than the Excel 8 button, including closing the message, stops the export.
  if (MessageDlg("Exporteren naar rekenblad", text, mtWarning,
                 {{mrYes, "Exporteren als &Excel 8"}, ButtonCancel()}) != mrYes)
    return false;
  // The exporter's format is switched in place, so the caller writes Excel 8 to the same file
  // name.
  exporter.SetFormat(efExcel8);
  return true;
}

}  // namespace notilo
