#pragma once
// Whole files are written to a temporary file in the same folder and renamed
// over the target, so a failure never leaves half a file.
#include <functional>
#include <string>

namespace notilo {

// Who may read and write a written file: as the file it replaces (a new one
// gets the ordinary permissions), or its owner only (0600), also when it
// replaces a file that others could read.
enum class TFileAccess { Keep, OwnerOnly };

// Calls `write` with the path of a fresh temporary file beside `target`, then
// renames it over `target`. On any failure the temporary file is removed, the
// target is untouched and EFileError is raised with a clear message.
void WriteFileSafely(const std::string& target, const std::function<void(const std::string& tempPath)>& write,
                     TFileAccess access = TFileAccess::Keep);
// Convenience: the whole content in one go.
void WriteFileSafely(const std::string& target, const std::string& content, TFileAccess access = TFileAccess::Keep);
bool ReadWholeFile(const std::string& path, std::string& content);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and missing parents; false when it cannot.
bool ForceDirectories(const std::string& path);
bool DeleteFile(const std::string& path);
// An empty path stays empty.
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExtractFilePath(const std::string& path);  // with trailing delimiter
std::string ExtractFileName(const std::string& path);

}  // namespace notilo
