// Root's policy on which files it changes: none that a user other than
// root could have chosen or put in its place.

#include "vok_root_policy.h"

#include "vok_file_messages.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Whether a user named in the group database is someone other than owner
// and root; a name that is no user is taken for someone else.
bool is_someone_else(const char *name, uid_t owner)
{
    std::vector<char> buf(16384);
    struct passwd pw, *found = nullptr;
    return getpwnam_r(name, &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
           (found->pw_uid != owner && found->pw_uid != 0);
}

// Whether a user other than owner and root is in the group gid: as a
// member that the group lists, or by having it as their own group.
bool group_has_someone_else(gid_t gid, uid_t owner)
{
    std::vector<char> buf(16384);
    struct group gr, *found = nullptr;
    int err;
    while ((err = getgrgid_r(gid, &gr, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (1u << 24))
        buf.resize(buf.size() * 2);
    if (err != 0)
        return true;
    for (char **member = found != nullptr ? found->gr_mem : nullptr; member != nullptr && *member != nullptr; ++member)
        if (is_someone_else(*member, owner))
            return true;
    bool someone = false;
    setpwent();
    while (const struct passwd *pw = getpwent())
        if (pw->pw_gid == gid && pw->pw_uid != owner && pw->pw_uid != 0) {
            someone = true;
            break;
        }
    endpwent();
    return someone;
}

// Whether a user other than owner and root may create or rename files in
// the directory: anyone, where others may write it; where only its group
// may, a member of the group other than owner (none in a user-private
// group).
bool others_may_write(const struct stat &dir, uid_t owner)
{
    if ((dir.st_mode & S_IWOTH) != 0)
        return true;
    return (dir.st_mode & S_IWGRP) != 0 && group_has_someone_else(dir.st_gid, owner);
}

} // namespace

bool vok_root_may_change(const VokResolved &file, const struct stat *st, std::string &why)
{
    if (geteuid() != 0)
        return true;
    struct stat dir;
    if (fstat(file.dir.get(), &dir) != 0) {
        why = "cannot read the directory " + file.dir_path + ": " + std::strerror(errno);
        return false;
    }
    std::string shown = file.shown();
    if (st == nullptr) {
        if (dir.st_uid == 0)
            return true;
        why = "refusing to create " + shown + " as root: the directory " + file.dir_path + " belongs to " +
              vok_owner_name(dir.st_uid) + ", and a file of root's there would be refused by the next change; " +
              "create it as that user";
        return false;
    }
    uid_t owner = st->st_uid;
    uid_t chooser = vok_unsafe_step(dir.st_uid, owner) ? dir.st_uid : file.chooser;
    if (vok_unsafe_step(chooser, owner)) {
        why = "refusing to change " + shown + ": it belongs to " + vok_owner_name(owner) + ", but " +
              vok_owner_name(chooser) + " chose it, so that user could choose which file is written";
        return false;
    }
    if (owner != 0 && others_may_write(dir, owner)) {
        why = "refusing to change " + shown + ": it belongs to " + vok_owner_name(owner) + ", and the directory " +
              file.dir_path + " (of " + vok_owner_name(dir.st_uid) + ", mode " + vok_mode_text(dir.st_mode) +
              ") may be written by users other than " + vok_owner_name(owner) +
              " and root, so any of them could have put it there";
        return false;
    }
    return true;
}
