#pragma once
// The text dialog: edits a comment of at most 255 characters.
#include <QDialog>

#include <string>

class QDialogButtonBox;
class QPlainTextEdit;

namespace notilo {

class TEditMemoForm : public QDialog {
  Q_OBJECT

public:
  static constexpr int kMaxLength = 255;

  explicit TEditMemoForm(QWidget* parent = nullptr);
  ~TEditMemoForm() override;

  // Line breaks of any kind; the memo holds at most kMaxLength characters.
  void SetText(const std::string& text);
  // The memo's lines joined with "\r\n".
  std::string Text() const;

  QPlainTextEdit* Memo1 = nullptr;
  QDialogButtonBox* ButtonPanel1 = nullptr;

private:
  // Cuts what was typed or pasted beyond the limit.
  void Memo1Change();
};

// Shows the text in the dialog; on OK the text becomes the memo's, on Cancel
// it stays as it was. True on OK.
bool EditMemoText(std::string& text);

}  // namespace notilo
