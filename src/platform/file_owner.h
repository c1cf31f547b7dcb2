// Who owns a file: an input that another user could have planted is not trusted, as git
// refuses a repository that someone else owns.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kelvoran {

// The name of a user, for messages; "uid N" when the system does not know it.
std::string userName(uid_t uid);

// The owner of the node at `path` (a link itself, not what it names) when that is neither the
// user running nor root; nothing otherwise, or when there is no such node.
std::optional<std::string> otherUsersNode(const std::filesystem::path& path);

}  // namespace kelvoran
