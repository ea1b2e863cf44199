#include "core/notilodatabank.h"

#include "base/datetime.h"
#include "core/config.h"

namespace notilo {

namespace {

TDatabank* gDatabank = nullptr;
TOpenNotiloHandler gOpenNotilo;

}  // namespace

void SetOpenNotiloHandler(TOpenNotiloHandler handler) { gOpenNotilo = std::move(handler); }

TDatabank* GDatabank() { return gDatabank; }
bool HasGDatabank() { return gDatabank != nullptr; }

std::string SanitizeFileNamePart(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // One "_" for each character, however many bytes its UTF-8 form takes.
    size_t length = 1;
    if (c >= 0xF0) length = 4;
    else if (c >= 0xE0) length = 3;
    else if (c >= 0xC0) length = 2;
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    result += keep ? static_cast<char>(c) : '_';
    i += length;
  }
  return result;
}

TDatabank* GetConfiguredDatabank(TEnvironment& environment, bool& force) {
  if (environment.DBName().empty() && environment.DBFilename().empty()) return nullptr;
  const int schooljaar = TEnvironment::CurrentSchooljaar();
  const std::string name = environment.DBName().empty() ? std::string(kDefaultDatabankName) : environment.DBName();
  TDatabank* entry = environment.Databanken().FindDatabank(name, schooljaar);
  if (entry == nullptr) {
    entry = environment.Databanken().AddDatabank(name, schooljaar);
    entry->SetFilename(environment.DBFilename());
    entry->SetForced(true);
  }
  if (entry->Filename().empty())
    entry->SetFilename(SanitizeFileNamePart(environment.SyncUser()) + FormatDateTime("yyyymmddhhnn", Now()) + ".ovn");
  force = environment.ForceCreate();
  return entry;
}

TDatabank* GetConfiguredDatabank(bool& force) { return GetConfiguredDatabank(*GEnvironment(), force); }

}  // namespace notilo
