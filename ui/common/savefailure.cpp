#include "ui/common/savefailure.h"

#include <string_view>

#include "base/exceptions.h"
#include "core/mdlnotilo.h"
#include "core/mdlunsaved.h"
#include "opf/log.h"
#include "ui/common/prompts.h"
#include "ui/common/storedinpart.h"

namespace notilo {

std::string ShortList(const std::vector<std::string>& items, std::size_t shown) {
  return ShortNameList(items, shown);
}

void ShowFailureBox(const std::string& firstLine, const std::string& causeLine, const char* heading,
                    const std::vector<std::string>& items, const std::exception& cause) {
  std::string details = cause.what();
  if (const std::string own = DetailsOf(cause); !own.empty()) details += "\n" + own;
  Log(firstLine + "\n" + details, lsError);
  std::string text = firstLine;
  if (!causeLine.empty()) text += "\n" + causeLine;
  if (!items.empty()) text += "\n\n" + std::string(heading) + ":\n" + ShortNameList(items, 5, "\n", "\n");
  MessageDlg("Fout", text, mtError, {ButtonOK()}, mrOK, details);
}

void ShowSaveFailure(const std::string& firstLine, const std::vector<std::string>& notStored,
                     const std::exception& cause) {
  // The local store words its failures for the teacher (a full disk, a file
  // replaced under the program): that reason belongs in the box itself. By
  // class name: a save that reworded the failure still reports the store's class.
  std::string reason;
  if (const auto* own = dynamic_cast<const Exception*>(&cause);
      own != nullptr && std::string_view(own->ClassName()) == "ELocalStore")
    reason = own->Message();
  ShowFailureBox(firstLine, reason, "Niet bewaard", notStored, cause);
}

bool SaveOrShowFailure(const std::string& firstLine, const std::function<void()>& save) {
  try {
    save();
    return true;
  } catch (const std::exception& e) {
    const TNotilo* notilo = GNotilo();
    std::string told = firstLine;
    for (const std::string& note : StoredInPartNotes()) told += "\n" + note;
    ShowSaveFailure(told, notilo != nullptr ? DescribeUnsavedChanges(*notilo) : std::vector<std::string>{}, e);
    return false;
  }
}

bool CommitOrShowFailure(const std::function<void()>& commit) {
  return SaveOrShowFailure("De laatste wijzigingen konden niet bewaard worden.", commit);
}

}  // namespace notilo
