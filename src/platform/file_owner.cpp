/*
 * Finds a node's owner with lstat and turns the uid into a name from the user database.
 */
#include "platform/file_owner.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvoran {

std::string userName(uid_t uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[1024];
  // An unknown uid can return 0 with found still null, so both are checked.
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
  return "uid " + std::to_string(uid);
}

std::optional<std::string> otherUsersNode(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  if (info.st_uid == ::geteuid() || info.st_uid == 0) return std::nullopt;
  return userName(info.st_uid);
}

}  // namespace kelvoran
