#pragma once
// The prompt seam: every message box, question, input box and file or colour
// choice of the windows goes through one interface, so that tests script the
// answers and read the texts. The program installs the Qt implementation.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace notilo {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The results of modal dialogs and prompts.
enum TModalResult : int {
  mrNone = 0,
  mrOK = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrClose = 8
};

enum class TPromptKind { Message, Input, Color, SaveFile, Directory };

struct TPromptButton {
  TModalResult Result = mrOK;
  std::string Caption;  // with "&" before the accelerator
};

// One question to the teacher. Value carries the input text, the colour
// (0x00BBGGRR as decimal text), or the file or folder name, in and out.
struct TPromptRequest {
  TPromptKind Kind = TPromptKind::Message;
  TMsgDlgType Type = mtCustom;
  std::string Caption;
  std::string Text;
  std::vector<TPromptButton> Buttons;
  std::string Value;
  std::string Filter;      // save dialog: "CSV files|*.csv|All files|*.*"
  std::string DefaultExt;  // save dialog: ".csv"
  // Message boxes: text behind the box's "details" button (a server's raw reply),
  // and the button Enter presses (mrNone: the first one).
  std::string Details;
  TModalResult DefaultButton = mrNone;
};

class TPrompts {
public:
  virtual ~TPrompts() = default;
  // Shows the request and answers the chosen button's result (mrCancel when
  // the box was closed otherwise); Value holds the answer of input and choices.
  virtual TModalResult Ask(TPromptRequest& request) = 0;
};

// The installed implementation; the Qt one unless replaced.
TPrompts& Prompts();
// Installs an implementation and returns the previous one.
std::unique_ptr<TPrompts> SetPrompts(std::unique_ptr<TPrompts> prompts);
// The implementation with Qt's dialogs.
std::unique_ptr<TPrompts> CreateQtPrompts();

// Standard buttons with their Dutch captions.
TPromptButton ButtonOK();      // "&OK"
TPromptButton ButtonCancel();  // "&Annuleren"
TPromptButton ButtonYes();     // "&Ja"
TPromptButton ButtonNo();      // "&Nee"

// A plain message box with the application's title and OK.
void ShowMessage(const std::string& text);
// An error box ("Fout") with OK.
void ShowErrorMessage(const std::string& text);
// A box of the given type with the given buttons; the chosen result.
TModalResult MessageDlg(const std::string& caption, const std::string& text, TMsgDlgType type,
                        const std::vector<TPromptButton>& buttons);
// The same with the button Enter presses and the text behind "details".
TModalResult MessageDlg(const std::string& caption, const std::string& text, TMsgDlgType type,
                        const std::vector<TPromptButton>& buttons, TModalResult defaultButton,
                        const std::string& details = {});
// An input box; true with the new value on OK.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
// The colour dialog on a 0x00BBGGRR colour; true with the new colour on OK.
bool SelectColor(int32_t& color);
// The save dialog (asks before overwriting); true with the chosen file.
bool PromptForFileName(const std::string& caption, const std::string& filter, const std::string& defaultExt,
                       std::string& fileName);
// The folder dialog; true with the chosen folder.
bool SelectDirectory(const std::string& caption, std::string& directory);

}  // namespace notilo
