/*
 * Implements the prompt seam with Qt dialogs, plus the helpers that the windows call. Each helper
 * fills a TPromptRequest and passes it to whatever TPrompts is installed through Prompts(). It
 * copies Value back to the caller only on mrOK. The installed implementation lives in one
 * function-local static. Prompts() creates the Qt implementation on first use, and SetPrompts
 * swaps in another and hands back the previous owner. TQtPrompts dispatches on the request's kind
 * to QMessageBox, QInputDialog, QColorDialog or QFileDialog.
 */
#include "ui/common/prompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "core/application.h"
#include "ui/common/colors.h"
#include "ui/common/commands.h"

namespace notilo {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// mtCustom maps to no icon, and so does any value outside the enumeration, by falling out of the
// switch.
QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
  }
  return QMessageBox::NoIcon;
}

// Results other than OK, Yes, No, Cancel and Abort (Retry, Ignore, Close, None) get ActionRole;
// the role decides how Qt places and treats the button.
QMessageBox::ButtonRole RoleOf(TModalResult result) {
  switch (result) {
    case mrOK:
    case mrYes: return QMessageBox::AcceptRole;
    case mrNo: return QMessageBox::NoRole;
    case mrCancel:
    case mrAbort: return QMessageBox::RejectRole;
    default: return QMessageBox::ActionRole;
  }
}

// "CSV files|*.csv|Text files|*.txt" as Qt writes it: "CSV files (*.csv);;...".
QString QtFilter(const std::string& filter) {
  // The text is split on '|' into description and pattern pairs. For example, "Text|*.txt;*.log"
  // becomes "Text (*.txt *.log)".
  const QStringList parts = Q(filter).split('|');
  QStringList out;
  // The i + 1 bound drops a trailing description that has no patterns: "CSV|*.csv|Rest" yields
  // only "CSV (*.csv)". An empty filter yields an empty string.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    // Within one Qt filter, patterns are separated by spaces, where the pipe form uses semicolons.
    const QString patterns = QString(parts[i + 1]).replace(';', ' ');
    // A description that already names its patterns ("Excel (*.xls)") keeps them once.
    out << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + patterns + ")");
  }
  return out.join(";;");
}

class TQtPrompts : public TPrompts {
public:
  // Any dismissal answers mrCancel, and Value is written only when the dialog ends with a choice.
  TModalResult Ask(TPromptRequest& request) override {
    QWidget* parent = DialogParent();
    switch (request.Kind) {
      case TPromptKind::Message: return message(parent, request);
      case TPromptKind::Input: {
        bool ok = false;
        // Value pre-fills the text field; ok stays false when the dialog is cancelled.
        const QString value = QInputDialog::getText(parent, Q(request.Caption), Q(request.Text), QLineEdit::Normal,
                                                    Q(request.Value), &ok);
        if (!ok) return mrCancel;
        request.Value = value.toStdString();
        return mrOK;
      }
      case TPromptKind::Color: {
        // The starting colour is read from Value's decimal text. getColor returns an invalid
        // QColor when cancelled, and a chosen colour goes back as decimal text.
        const QColor chosen = QColorDialog::getColor(fromTColor(std::stoi(request.Value), parent), parent, Q(request.Caption));
        if (!chosen.isValid()) return mrCancel;
        request.Value = std::to_string(toTColor(chosen));
        return mrOK;
      }
      case TPromptKind::SaveFile: {
        QFileDialog dialog(parent, Q(request.Caption), Q(request.Value), QtFilter(request.Filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // remove(0, 1) drops the leading dot, so ".csv" becomes "csv", the form setDefaultSuffix
        // takes.
        if (!request.DefaultExt.empty()) dialog.setDefaultSuffix(Q(request.DefaultExt).remove(0, 1));
        // Only the first selected file is used.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return mrCancel;
        request.Value = dialog.selectedFiles().first().toStdString();
        return mrOK;
      }
      case TPromptKind::Directory: {
        // getExistingDirectory returns an empty string when cancelled.
        const QString dir = QFileDialog::getExistingDirectory(parent, Q(request.Caption), Q(request.Value));
        if (dir.isEmpty()) return mrCancel;
        request.Value = dir.toStdString();
        return mrOK;
      }
    }
    // Reached only for a Kind outside the enumeration.
    return mrCancel;
  }

private:
  // Each Qt button is paired with its result in request order, so the clicked button maps back to
  // the caller's TModalResult.
  static TModalResult message(QWidget* parent, const TPromptRequest& request) {
    QMessageBox box(IconOf(request.Type), Q(request.Caption), Q(request.Text), QMessageBox::NoButton, parent);
    std::vector<std::pair<QAbstractButton*, TModalResult>> buttons;
    for (const TPromptButton& b : request.Buttons) buttons.emplace_back(box.addButton(Q(b.Caption), RoleOf(b.Result)), b.Result);
    if (!request.Details.empty()) box.setDetailedText(Q(request.Details));
    if (!buttons.empty()) {
      // The first button is the default unless a button's result equals DefaultButton; if several
      // match, the last one wins. With Yes, No and mrNo, Enter presses No.
      QAbstractButton* chosen = buttons.front().first;
      for (const auto& [button, result] : buttons)
        if (result == request.DefaultButton) chosen = button;
      // addButton with a caption creates a QPushButton, so the cast matches what was made.
      box.setDefaultButton(static_cast<QPushButton*>(chosen));
    }
    box.exec();
    // When no listed button was clicked, such as when the box was closed, the answer is mrCancel.
    for (const auto& [button, result] : buttons)
      if (box.clickedButton() == button) return result;
    return mrCancel;
  }
};

// Empty until the first Prompts() call or a SetPrompts call.
std::unique_ptr<TPrompts>& Installed() {
  static std::unique_ptr<TPrompts> prompts;
  return prompts;
}

}  // namespace

std::unique_ptr<TPrompts> CreateQtPrompts() { return std::make_unique<TQtPrompts>(); }

TPrompts& Prompts() {
  // If SetPrompts installed nullptr, the next call creates the Qt implementation again.
  if (!Installed()) Installed() = CreateQtPrompts();
  return *Installed();
}

// The previous owner may be null if Prompts() was never called; the caller can reinstall it later.
std::unique_ptr<TPrompts> SetPrompts(std::unique_ptr<TPrompts> prompts) {
  std::unique_ptr<TPrompts> previous = std::move(Installed());
  Installed() = std::move(prompts);
  return previous;
}

TPromptButton ButtonOK() { return {mrOK, "&OK"}; }
TPromptButton ButtonCancel() { return {mrCancel, "&Annuleren"}; }
TPromptButton ButtonYes() { return {mrYes, "&Ja"}; }
TPromptButton ButtonNo() { return {mrNo, "&Nee"}; }

TModalResult MessageDlg(const std::string& caption, const std::string& text, TMsgDlgType type,
                        const std::vector<TPromptButton>& buttons) {
  // mrNone makes the first button the default.
  return MessageDlg(caption, text, type, buttons, mrNone);
}

TModalResult MessageDlg(const std::string& caption, const std::string& text, TMsgDlgType type,
                        const std::vector<TPromptButton>& buttons, TModalResult defaultButton,
                        const std::string& details) {
  TPromptRequest request;
  request.Kind = TPromptKind::Message;
  request.Type = type;
  request.Caption = caption;
  request.Text = text;
  request.Buttons = buttons;
  request.DefaultButton = defaultButton;
  request.Details = details;
  return Prompts().Ask(request);
}

void ShowMessage(const std::string& text) { MessageDlg(ApplicationTitle(), text, mtCustom, {ButtonOK()}); }

void ShowErrorMessage(const std::string& text) { MessageDlg("Fout", text, mtError, {ButtonOK()}); }

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  TPromptRequest request;
  request.Kind = TPromptKind::Input;
  request.Caption = caption;
  request.Text = prompt;
  request.Value = value;
  request.Buttons = {ButtonOK(), ButtonCancel()};
  // On cancel the caller's value stays as it was.
  if (Prompts().Ask(request) != mrOK) return false;
  value = request.Value;
  return true;
}

bool SelectColor(int32_t& color) {
  TPromptRequest request;
  request.Kind = TPromptKind::Color;
  request.Caption = "Kleur";
  request.Value = std::to_string(color);
  if (Prompts().Ask(request) != mrOK) return false;
  try {
    // stol throws on text that is not a number or is out of range; the catch turns that into false
    // and leaves color unchanged.
    color = static_cast<int32_t>(std::stol(request.Value));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool PromptForFileName(const std::string& caption, const std::string& filter, const std::string& defaultExt,
                       std::string& fileName) {
  TPromptRequest request;
  request.Kind = TPromptKind::SaveFile;
  request.Caption = caption;
  request.Filter = filter;
  request.DefaultExt = defaultExt;
  request.Value = fileName;
  // An empty name counts as no choice even with mrOK, so fileName stays untouched.
  if (Prompts().Ask(request) != mrOK || request.Value.empty()) return false;
  fileName = request.Value;
  return true;
}

bool SelectDirectory(const std::string& caption, std::string& directory) {
  TPromptRequest request;
  request.Kind = TPromptKind::Directory;
  request.Caption = caption;
  request.Value = directory;
  if (Prompts().Ask(request) != mrOK || request.Value.empty()) return false;
  directory = request.Value;
  return true;
}

}  // namespace notilo
