#include "app/qt/runtime_directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// A directory, not a link to one, of ours and closed to everyone else.
bool UsableRuntimeDirectory(const char* path) {
    struct stat st;
    return path != nullptr && path[0] == '/' && lstat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
}

// A directory that an earlier run made beside a usual name someone else holds:
// `usual`-XXXXXX in `parent`.
std::optional<std::string> EarlierFallbackIn(const std::string& parent, const std::string& usual) {
    DIR* dir = opendir(parent.c_str());
    if (dir == nullptr) return std::nullopt;
    const std::string prefix = usual + "-";
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.rfind(prefix, 0) != 0) continue;
        const std::string path = parent + "/" + name;
        if (UsableRuntimeDirectory(path.c_str())) {
            found = path;
            break;
        }
    }
    closedir(dir);
    return found;
}

// One directory per user, kept between runs: a run that is killed leaves nothing behind, and
// one that ends has nothing to remove. When someone else holds that name, the first run makes
// one with a fresh name beside it and every later run takes that one again.
std::optional<std::string> PrivateDirectoryIn(const std::string& parent) {
    const std::string usual = "polyhedra-runtime-" + std::to_string(geteuid());
    std::string path = parent + "/" + usual;
    mkdir(path.c_str(), 0700);
    if (UsableRuntimeDirectory(path.c_str())) return path;
    if (std::optional<std::string> earlier = EarlierFallbackIn(parent, usual)) return earlier;
    path += "-XXXXXX";
    if (mkdtemp(path.data()) != nullptr && UsableRuntimeDirectory(path.c_str())) return path;
    return std::nullopt;
}

}  // namespace

bool PrepareRuntimeDirectory() {
    if (UsableRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"))) return true;
    const char* tmp = std::getenv("TMPDIR");
    for (const char* parent : {tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp", "/tmp"}) {
        const std::optional<std::string> path = PrivateDirectoryIn(parent);
        if (path) {
            setenv("XDG_RUNTIME_DIR", path->c_str(), 1);
            return true;
        }
    }
    return false;
}
