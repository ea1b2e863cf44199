#include "base/inifile.h"

#include "base/numconv.h"
#include "base/safefile.h"
#include "base/textutil.h"

namespace notilo {

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  std::string text;
  if (ReadWholeFile(fileName_, text)) LoadFromString(text);
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A line break in a name or value would start a new key or section in the
// file; it is stored as a blank, so what a value holds never alters the file.
std::string SingleLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

// A name or value as the file gives it back: one line, without the blanks
// around it that reading drops.
std::string AsStored(const std::string& text) { return Trim(SingleLine(text)); }

}  // namespace

void TIniFile::LoadFromString(const std::string& text) {
  sections_.clear();
  std::string_view rest(text);
  // Only the very first one is a byte-order mark; any other belongs to the line.
  if (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  Section* current = nullptr;
  while (!rest.empty()) {
    // CR LF, a lone CR and a lone LF all end a line.
    const size_t eol = rest.find_first_of("\r\n");
    std::string_view line = rest.substr(0, eol);
    if (eol == std::string_view::npos) rest = {};
    else rest.remove_prefix(eol + (rest.substr(eol, 2) == "\r\n" ? 2 : 1));
    const std::string trimmed = Trim(line);
    if (trimmed.empty()) continue;
    if (trimmed.front() == '[' && trimmed.back() == ']') {
      const std::string name = Trim(std::string_view(trimmed).substr(1, trimmed.size() - 2));
      current = nullptr;
      for (Section& s : sections_)
        if (SameText(s.name, name)) current = &s;
      if (!current) current = &sections_.emplace_back(Section{name, {}});
      continue;
    }
    // Lines before the first section header are kept in a nameless section.
    if (!current) current = &sections_.emplace_back(Section{"", {}});
    const size_t eq = trimmed.find('=');
    const bool comment = trimmed.front() == ';' || trimmed.front() == '#';
    if (comment || eq == std::string::npos || eq == 0) {
      current->entries.push_back(Entry{"", "", trimmed, false});
    } else {
      current->entries.push_back(Entry{Trim(std::string_view(trimmed).substr(0, eq)),
                                       Trim(std::string_view(trimmed).substr(eq + 1)), "", true});
    }
  }
}

std::string TIniFile::SaveToString() const {
  std::string out;
  // A line starting with a byte-order mark gets a leading blank: reading drops
  // the blank but would take the mark at the start of the file for the file's own.
  const auto addLine = [&out](const std::string& line) {
    if (std::string_view(line).starts_with(kByteOrderMark)) out += ' ';
    out += line + '\n';
  };
  for (const Section& section : sections_) {
    if (!out.empty()) out += '\n';
    if (!section.name.empty() || &section != &sections_.front()) addLine('[' + section.name + ']');
    for (const Entry& e : section.entries) addLine(e.isKey ? e.key + '=' + e.value : e.raw);
  }
  return out;
}

void TIniFile::UpdateFile() const { WriteFileSafely(fileName_, SaveToString()); }

namespace {

template <typename Sections>
auto FindSection(Sections& sections, const std::string& name) -> decltype(&sections.front()) {
  const std::string wanted = AsStored(name);
  for (auto& s : sections)
    if (SameText(s.name, wanted)) return &s;
  return nullptr;
}

template <typename Entries>
auto FindEntry(Entries& entries, const std::string& key) -> decltype(&entries.front()) {
  const std::string wanted = AsStored(key);
  for (auto& e : entries)
    if (e.isKey && SameText(e.key, wanted)) return &e;
  return nullptr;
}

}  // namespace

bool TIniFile::SectionExists(const std::string& section) const { return FindSection(sections_, section) != nullptr; }

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(sections_, section);
  return s && FindEntry(s->entries, key);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  const Section* s = FindSection(sections_, section);
  if (!s) return def;
  const Entry* e = FindEntry(s->entries, key);
  return e ? e->value : def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  return StrToIntDef(ReadString(section, key, ""), def);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  const std::string value = ReadString(section, key, "");
  if (value.empty()) return def;
  return value[0] != '0';
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Section* s = FindSection(sections_, section);
  if (!s) s = &sections_.emplace_back(Section{AsStored(section), {}});
  if (Entry* e = FindEntry(s->entries, key)) {
    e->value = AsStored(value);
    return;
  }
  s->entries.push_back(Entry{AsStored(key), AsStored(value), "", true});
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  Section* s = FindSection(sections_, section);
  if (!s) return;
  const std::string wanted = AsStored(key);
  std::erase_if(s->entries, [&](const Entry& e) { return e.isKey && SameText(e.key, wanted); });
}

void TIniFile::EraseSection(const std::string& section) {
  const std::string wanted = AsStored(section);
  std::erase_if(sections_, [&](const Section& s) { return SameText(s.name, wanted); });
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_)
    if (!s.name.empty()) names.push_back(s.name);
  return names;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(sections_, section))
    for (const Entry& e : s->entries)
      if (e.isKey) keys.push_back(e.key);
  return keys;
}

}  // namespace notilo
