#pragma once
// Command-line options: short form "-x value", long form "--name=value".
// Names compare with regard to case; the last occurrence counts; an option is
// looked for by its letter first and by its long name only when the letter is
// not found. Either name may stand in either form.
#include <string>
#include <vector>

namespace notilo {

class TCommandLine {
public:
  explicit TCommandLine(std::vector<std::string> args);  // without the program's name

  bool HasOption(const std::string& longName) const;
  bool HasOption(char letter, const std::string& longName) const;
  // The value, empty when absent or without value.
  std::string GetOptionValue(const std::string& longName) const;
  std::string GetOptionValue(char letter, const std::string& longName) const;
  const std::vector<std::string>& Args() const { return args_; }

private:
  std::vector<std::string> args_;
};

// The arguments after the program's name, byte for byte as the system passed
// them: a file name in a legacy 8-bit encoding still names its file.
std::vector<std::string> ArgumentsFromArgv(int argc, const char* const* argv);

}  // namespace notilo
