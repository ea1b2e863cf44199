#include "base/cmdline.h"

#include <optional>

namespace notilo {

namespace {

// The name of the option an argument stands for (the value taken from the
// argument itself or from the next one), or nothing when it is no option.
struct Occurrence {
  std::string name;
  std::string value;
};

std::optional<Occurrence> OptionAt(const std::vector<std::string>& args, size_t index) {
  const std::string& arg = args[index];
  if (arg.size() < 2 || arg[0] != '-') return std::nullopt;
  if (arg[1] == '-') {
    const size_t eq = arg.find('=', 2);
    if (eq == std::string::npos) return Occurrence{arg.substr(2), ""};
    return Occurrence{arg.substr(2, eq - 2), arg.substr(eq + 1)};
  }
  Occurrence occ{arg.substr(1), ""};
  if (index + 1 < args.size() && (args[index + 1].empty() || args[index + 1][0] != '-')) occ.value = args[index + 1];
  return occ;
}

// The last occurrence of the name, searched from the last argument to the first.
std::optional<Occurrence> FindLast(const std::vector<std::string>& args, const std::string& name) {
  if (name.empty()) return std::nullopt;
  for (size_t i = args.size(); i-- > 0;) {
    auto occ = OptionAt(args, i);
    if (occ && occ->name == name) return occ;
  }
  return std::nullopt;
}

std::optional<Occurrence> Find(const std::vector<std::string>& args, char letter, const std::string& longName) {
  if (auto occ = FindLast(args, std::string(1, letter))) return occ;
  return FindLast(args, longName);
}

}  // namespace

TCommandLine::TCommandLine(std::vector<std::string> args) : args_(std::move(args)) {}

bool TCommandLine::HasOption(const std::string& longName) const { return FindLast(args_, longName).has_value(); }

bool TCommandLine::HasOption(char letter, const std::string& longName) const {
  return Find(args_, letter, longName).has_value();
}

std::string TCommandLine::GetOptionValue(const std::string& longName) const {
  auto occ = FindLast(args_, longName);
  return occ ? occ->value : std::string();
}

std::string TCommandLine::GetOptionValue(char letter, const std::string& longName) const {
  auto occ = Find(args_, letter, longName);
  return occ ? occ->value : std::string();
}

std::vector<std::string> ArgumentsFromArgv(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc && argv != nullptr; ++i)
    if (argv[i] != nullptr) args.emplace_back(argv[i]);
  return args;
}

}  // namespace notilo
