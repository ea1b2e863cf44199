/*
 * Writes whole files atomically and offers small file and path helpers. WriteFileSafely creates a
 * temporary file beside the target with mkstemp and sets its mode. It then lets a caller-supplied
 * callback fill that file by path, syncs it to disk and renames it over the target. Any exception
 * along the way removes the temporary file and is rethrown. The string overload wraps that
 * callback around fopen and fwrite, and the path helpers treat '/' as the only delimiter.
 */
#include "base/safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/exceptions.h"
#include "base/format.h"

namespace notilo {

namespace {

// The process's umask without changing it (umask() would race other threads).
mode_t CurrentUmask() {
  // Parses the octal value after "Umask:" in the kernel's status file; where that file or line is
  // absent, 022 is assumed.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtol(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

[[noreturn]] void RaiseWriteError(const std::string& target, int error) {
  throw EFileError(Format("Kon het bestand \"%s\" niet schrijven: %s", target.c_str(), std::strerror(error)));
}

}  // namespace

void WriteFileSafely(const std::string& target, const std::function<void(const std::string& tempPath)>& write,
                     TFileAccess access) {
  const std::string folder = ExtractFilePath(target);
  // The temporary file is hidden and lies in the target's own folder, so the rename stays within
  // one file system; for "notes.txt" it is "./.notes.txt.XXXXXX".
  std::string temp = (folder.empty() ? std::string("./") : folder) + "." + ExtractFileName(target) + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) RaiseWriteError(target, errno);
  // A file replaced this way keeps ordinary permissions, not mkstemp's 0600,
  // unless only its owner may read it; the mode is set before any byte is written.
  struct stat existing{};
  // Keep copies the permission bits of an existing target; a new file gets 0666 minus the umask,
  // so umask 022 gives 0644.
  const mode_t mode = access == TFileAccess::OwnerOnly ? mode_t{0600}
                      : stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                            : (0666 & ~CurrentUmask());
  if (fchmod(fd, mode) != 0) {
    const int error = errno;
    close(fd);
    unlink(temp.c_str());
    RaiseWriteError(target, error);
  }
  // The descriptor is closed so the callback can open the file itself by path.
  close(fd);
  try {
    write(temp);
    // The file is reopened just for fsync, so its data is on disk before the rename makes it
    // visible under the target's name.
    const int sync = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (sync < 0) RaiseWriteError(target, errno);
    const int syncResult = fsync(sync);
    const int syncError = errno;
    close(sync);
    if (syncResult != 0) RaiseWriteError(target, syncError);
    if (std::rename(temp.c_str(), target.c_str()) != 0) RaiseWriteError(target, errno);
  } catch (...) {
    unlink(temp.c_str());
    throw;
  }
}

void WriteFileSafely(const std::string& target, const std::string& content, TFileAccess access) {
  WriteFileSafely(target, [&](const std::string& tempPath) {
    std::FILE* file = std::fopen(tempPath.c_str(), "wb");
    if (!file) RaiseWriteError(target, errno);
    const size_t written = std::fwrite(content.data(), 1, content.size(), file);
    // errno is saved here because fclose can change it.
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (written != content.size()) RaiseWriteError(target, error);
    if (!closed) RaiseWriteError(target, errno);
  }, access);
}

// Leaves content unchanged when the file cannot be opened or reading fails.
bool ReadWholeFile(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  content = buffer.str();
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::string current;
  // Each '/' and the end of the path close a prefix that is created if missing, so "/a/b" creates
  // "/a" and then "/a/b"; EEXIST is tolerated for a folder made in the meantime.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!current.empty() && !DirectoryExists(current)) {
        if (mkdir(current.c_str(), 0777) != 0 && errno != EEXIST) return false;
      }
    }
    if (i < path.size()) current += path[i];
  }
  return DirectoryExists(path);
}

bool DeleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + '/';
}

std::string ExtractFilePath(const std::string& path) {
  const size_t pos = path.rfind('/');
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
  const size_t pos = path.rfind('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

}  // namespace notilo
