#pragma once
// An ini file read whole into memory and written back whole: sections and keys
// the program does not know survive in their order.
#include <string>
#include <vector>

namespace notilo {

class TIniFile {
public:
  TIniFile() = default;
  explicit TIniFile(std::string fileName);  // reads the file when it exists

  const std::string& FileName() const { return fileName_; }
  // CR LF, a lone CR and a lone LF all end a line; one byte-order mark at the
  // very start is skipped.
  void LoadFromString(const std::string& text);
  std::string SaveToString() const;
  // Writes through WriteFileSafely.
  void UpdateFile() const;

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  // Section and key names compare without regard to ASCII case.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // An absent value or one that does not parse gives def.
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  // Absent or empty gives def; a value beginning with "0" false; anything else true.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  // Names and values are kept as a reload gives them back: line breaks become
  // blanks and the blanks around them are dropped.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);  // "1" / "0"
  void DeleteKey(const std::string& section, const std::string& key);
  void EraseSection(const std::string& section);
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string& section) const;  // key names

private:
  struct Entry { std::string key, value, raw; bool isKey = true; };
  struct Section { std::string name; std::vector<Entry> entries; };
  std::string fileName_;
  std::vector<Section> sections_;
};

}  // namespace notilo
