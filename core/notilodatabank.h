#pragma once
// The glue between the configuration's known gradebooks and the open
// gradebook: the entry named on the command line or in the configuration,
// opening and closing the gradebook of an entry, and the current entry.
#include <functional>
#include <string>

namespace notilo {

class TDatabank;
class TEnvironment;

inline constexpr const char* kNotiloConnectionName = "notilo";
inline constexpr const char* kDefaultDatabankName = "Werkboekje";

// The entry of the open gradebook, owned by the configuration's list; nullptr
// when none is open.
TDatabank* GDatabank();
bool HasGDatabank();

// Every character whose upper-case form is not A-Z, 0-9, "." or "_" becomes
// "_"; the number of characters stays.
std::string SanitizeFileNamePart(const std::string& text);

// Opens the gradebook with a server ID and makes it current: the server layer
// installs it at start-up, so the core does not depend on the server.
using TOpenNotiloHandler = std::function<void(const std::string& connectionName, const std::string& databaseName,
                                              const std::string& userName, const std::string& password, int64_t id)>;
void SetOpenNotiloHandler(TOpenNotiloHandler handler);
// Local mode: opens (or, with `create`, makes) the gradebook file and makes it
// current; the local layer installs it. The close handler lets go of the file.
using TOpenLocalNotiloHandler = std::function<void(const std::string& fileName, bool create)>;
void SetOpenLocalNotiloHandler(TOpenLocalNotiloHandler handler);
void SetCloseNotiloHandler(std::function<void()> handler);
// Local mode: stores what the open gradebook's last action saved; called
// before the gradebook is closed, so a failure leaves it open and whole.
void SetFlushNotiloHandler(std::function<void()> handler);
// Local mode: the name and school year a gradebook file holds (false when
// none); the local layer installs it.
using TReadLocalTitleHandler = std::function<bool(const std::string& fileName, std::string& name, int& schooljaar)>;
void SetReadLocalTitleHandler(TReadLocalTitleHandler handler);
// Local mode: asked when the file of a gradebook to open does not exist
// (named with "-f", or a listed file that has gone): true makes a new
// gradebook there. Without an answer of yes nothing is made, not even a folder.
using TAskCreateLocalHandler = std::function<bool(const std::string& fileName)>;
void SetAskCreateLocalHandler(TAskCreateLocalHandler handler);
// Gradebook files (".ovn") in Boekenmap that no entry names are added to the
// list, named by the name and year they hold (or by their file name), so a
// lost list never hides a teacher's file. The number added.
int AddUnlistedLocalFiles(TEnvironment& environment);
// The file of a local entry: its Filename under Boekenmap (an absolute
// Filename stands as it is).
std::string LocalNotiloFile(const TEnvironment& environment, const TDatabank& entry);

// Opens the entry's gradebook from the server and makes entry and gradebook
// current; an entry of no list is first copied into the configuration's list,
// and that copy is returned. `force` is passed on by the callers and not used
// in remote mode. In local mode the entry's file is opened instead: only a new
// gradebook (an entry of no list, or `force`) gets a new file; a listed entry
// without a file (one of the server's) is refused, and a missing file is made
// only when the teacher answers yes to the question whether to make it: on
// a no (or with nobody to ask) nothing is opened and nullptr returned.
TDatabank* OpenDatabank(TDatabank* entry, bool force);
// Closes the open gradebook without saving it; always true. In local mode the
// saves already made are committed first; a failing commit is raised and the
// gradebook stays open.
bool CloseDatabank();

// The default colours, evaluation types and absence codes of a new gradebook,
// saved through the configuration.
void SetDefaultConfiguratie();
void AddDefaultTypeBeoordeling(const std::string& code, const std::string& omschrijving, int kleur);
void AddDefaultAfwezigCode(const std::string& code, const std::string& omschrijving, int kleur);

// The entry named by DBName or DBFilename of the configuration, made (and
// marked Forced) when the list has none; when neither is set, in local mode the
// entry opened last, otherwise nullptr. In local mode a DBFilename is the file
// it names: the entry of that same file (by its resolved path), or a new one
// under a name no other entry goes by; a listed entry without a file is not
// given one there. `force` is set to ForceCreate only when an entry is returned.
TDatabank* GetConfiguredDatabank(TEnvironment& environment, bool& force);
// The same on GEnvironment.
TDatabank* GetConfiguredDatabank(bool& force);

}  // namespace notilo
