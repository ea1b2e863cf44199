/*
 * Edits a short text in a modal plain-text dialog and keeps it within kMaxLength stored
 * characters. SetText turns every kind of line break into LF for the editor. Memo1Change trims any
 * edit that goes past the limit. Text cuts once more and turns LF back into CR LF. StoredLeft does
 * the counting for both, charging two for each line break, and EditMemoText runs the dialog around
 * them.
 */
#include "ui/print/dlgeditmemotext.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/common/commands.h"
#include "ui/common/guard.h"
#include "ui/common/guitools.h"
#include "ui/common/prompts.h"

namespace notilo {

namespace {

// The longest start of `text` that stays within `limit` characters once
// stored: code points, never half of one, with a line break stored as CR LF
// (two characters).
QString StoredLeft(const QString& text, int limit) {
  // units indexes UTF-16 code units of text; stored counts what the kept part costs once written.
  // For "ab\ncd" with limit 4: a and b bring stored to 2, the break costs 2 and brings it to 4,
  // and c would make 5, so "ab\n" is returned.
  int units = 0;
  int stored = 0;
  while (units < text.size()) {
    const int cost = text.at(units) == QLatin1Char('\n') ? 2 : 1;
    if (stored + cost > limit) break;
    stored += cost;
    // A surrogate pair costs one character but advances two units, so the cut never falls inside
    // it. A lone high surrogate at the end advances just one.
    units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
  }
  return text.left(units);
}

}  // namespace

TEditMemoForm::TEditMemoForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("EditMemoForm"));
  setWindowTitle(QStringLiteral("Tekst bewerken"));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  ButtonPanel1 = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ButtonPanel1->setObjectName(QStringLiteral("ButtonPanel1"));
  ButtonPanel1->button(QDialogButtonBox::Ok)->setText(QString::fromStdString(ButtonOK().Caption));
  ButtonPanel1->button(QDialogButtonBox::Cancel)->setText(QString::fromStdString(ButtonCancel().Caption));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1, 1);
  layout->addWidget(ButtonPanel1);

  connect(ButtonPanel1, &QDialogButtonBox::accepted, this, [this] { Guard([&] { accept(); }); });
  connect(ButtonPanel1, &QDialogButtonBox::rejected, this, [this] { Guard([&] { reject(); }); });
  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { Guard([&] { Memo1Change(); }); });

  resize(ScaleX(400), ScaleY(250));
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  SetupForm(this);
}

TEditMemoForm::~TEditMemoForm() = default;

void TEditMemoForm::SetText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  // CR LF must be replaced before lone CR; the other order would turn each CR LF into two line
  // breaks.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  Memo1->setPlainText(shown);
}

std::string TEditMemoForm::Text() const {
  // Cutting first and converting after keeps the result within kMaxLength, since the cut already
  // counted each LF as the two characters it becomes.
  return StoredLeft(Memo1->toPlainText(), kMaxLength).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
}

void TEditMemoForm::Memo1Change() {
  const QString text = Memo1->toPlainText();
  const QString kept = StoredLeft(text, kMaxLength);
  // An unchanged length means nothing was cut, so the text and cursor are left alone.
  if (kept.size() == text.size()) return;
  const int position = Memo1->textCursor().position();
  // Blocks textChanged while the cut text is set, so this handler is not entered again for its own
  // change.
  const QSignalBlocker block(Memo1);
  Memo1->setPlainText(kept);
  QTextCursor cursor = Memo1->textCursor();
  // The cursor returns to where typing left it, clamped to the shorter text. A paste that ended at
  // 300 puts it at the end of the 255 kept.
  cursor.setPosition(std::min(position, static_cast<int>(kept.size())));
  Memo1->setTextCursor(cursor);
}

bool EditMemoText(std::string& text) {
  TEditMemoForm form(DialogParent());
  form.SetText(text);
  if (form.exec() != QDialog::Accepted) return false;
  text = form.Text();
  return true;
}

}  // namespace notilo
