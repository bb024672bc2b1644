// Internal to the setter: a change of the file made safely against every
// other program that reads, writes or replaces it meanwhile.
#ifndef VOK_CHANGE_H
#define VOK_CHANGE_H

#include "vok_asked.h"
#include "vok_lock.h"
#include "vok_old_file.h"
#include "vok_replace_file.h"
#include "vok_resolved.h"

#include <string>

// How long a second voksetconf on the same file, or another process's
// lease on the file or its lock, is waited for.
constexpr int vok_lock_seconds = 5;

// The status of a change that was made, when what came after it failed.
constexpr int vok_changed_unconfirmed = 3;

struct VokChangeRequest {
    std::string path;
    VokChanges changes;
    bool batch = false;         // a missing file is then no refusal of an unset
    bool dry_run = false;       // print the change as a diff instead
    bool quiet = false;         // print no notes
    bool unsafe_writes = false; // in place where no rename can replace the file
};

// Makes the changes on the file, or with dry_run prints them as a unified
// diff; the status to exit with.  Throws VokRefused when nothing was
// changed.
int vok_change_file(const VokChangeRequest &request);

// The steps of a change that refuse it when they fail: the path resolved,
// the file read, and whether a rename can replace it (path names the file
// in the refusal).
VokResolved vok_resolved_or_refused(const std::string &path);
VokOldFile vok_old_file_or_refused(const VokResolved &file);
void vok_check_replaceable(const VokResolved &file, const VokOldFile &old, const std::string &path);

// A warning of the other names (hard links) of the old file, which keep
// its old text.
void vok_warn_of_other_names(const std::string &path, const VokOldFile &old);

// The status of a replacement of the file at path, -1 when another program
// changed the file meanwhile; throws VokRefused when it failed and nothing
// was changed.  Once the file is replaced, no failure may say that nothing
// was done, and the lock file (when there is one) stays.
int vok_replacement_status(const std::string &path, VokReplaced replaced, const std::string &why, VokLock *lock);

#endif
