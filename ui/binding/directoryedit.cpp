/*
 * A line edit with a trailing folder icon; clicking it runs Browse through Guard, which asks for a
 * folder starting at the current text and sets any chosen folder as the text.
 */
#include "ui/binding/directoryedit.h"

#include <QAction>
#include <QStyle>

#include "ui/common/guard.h"
#include "ui/common/prompts.h"

namespace notilo {

TDirectoryEdit::TDirectoryEdit(QWidget* parent) : QLineEdit(parent) {
  browse_ = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
  connect(browse_, &QAction::triggered, this, [this] { Guard([this] { Browse(); }); });
}

void TDirectoryEdit::Browse() {
  std::string directory = Directory();
  if (SelectDirectory(dialogTitle_, directory)) SetDirectory(directory);
}

}  // namespace notilo
