// A change of the file.  The order of the steps is what keeps it safe: the
// path is resolved once and everything after works in the directory it
// reached; the directory is locked before the file is read, the change is
// planned from what was read, and the new file takes the old one's place
// only if the old one is still what was read, else all of it again from the
// read.

#include "vok_change.h"

#include "vok_edit_plan.h"
#include "vok_lines.h"
#include "vok_refused.h"
#include "vok_replaceable.h"
#include "vok_resolve_path.h"
#include "vok_stale_temporaries.h"
#include "vok_stdout.h"
#include "vok_unified_diff.h"
#include "vok_write_in_place.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// How often the file is read again when another program changed it
// between the read and the replacement.
constexpr int max_attempts = 5;

// Takes the lock of the file's changes and removes what killed runs left.
void lock_changes(VokLock &lock, const VokResolved &file, const std::string &path)
{
    std::string why;
    switch (lock.lock(vok_lock_seconds, why)) {
    case VokLock::Result::locked:
        break;
    case VokLock::Result::held:
        vok_refuse("cannot change " + path + ": its lock " + lock.shown() + " was held by another process for " +
                   std::to_string(vok_lock_seconds) + " seconds; nothing was changed");
    case VokLock::Result::failed:
        vok_refuse("cannot change " + path + ": " + why);
    }
    vok_remove_stale_temporaries(file.dir.get(), file.name);
}

VokPlan planned(const VokChangeRequest &r, const VokOldFile &old, const VokLines &lines)
{
    const VokAsked &first = r.changes.list().front();
    if (!old.exists && !r.batch && (first.op == VokOp::unset || first.op == VokOp::unset_all))
        vok_refuse("cannot read " + r.path + ": " + std::strerror(ENOENT));
    VokPlan plan = vok_plan(old.text, lines, r.changes);
    if (!plan.refusal.empty())
        vok_refuse(plan.refusal);
    if (!r.quiet)
        for (const std::string &note : plan.notes)
            std::fprintf(stderr, "voksetconf: %s\n", note.c_str());
    return plan;
}

// What the change would be refused for, found without writing, and the
// change as a diff.
int print_diff(const VokChangeRequest &r, const VokResolved &file, const VokOldFile &old, const VokLines &lines,
               const VokChange &change, bool write_in_place)
{
    if (!change.empty() && !write_in_place)
        vok_check_replaceable(file, old, r.path);
    std::string diff = change.empty() ? "" : vok_unified_diff(r.path, old.exists, lines, change);
    if (std::fwrite(diff.data(), 1, diff.size(), stdout) != diff.size())
        vok_stdout_failed();
    return 0;
}

} // namespace

VokResolved vok_resolved_or_refused(const std::string &path)
{
    VokResolved file;
    std::string why;
    if (!vok_resolve_path(path, file, why))
        vok_refuse(why);
    return file;
}

VokOldFile vok_old_file_or_refused(const VokResolved &file)
{
    VokOldFile old;
    std::string why;
    if (!vok_read_old_file(file, old, vok_lock_seconds, why))
        vok_refuse(why);
    return old;
}

void vok_check_replaceable(const VokResolved &file, const VokOldFile &old, const std::string &path)
{
    std::string why;
    if (!vok_replaceable(file, old, why))
        vok_refuse("cannot write " + path + ": " + why + "; it was left as it was");
}

int vok_change_file(const VokChangeRequest &r)
{
    VokResolved file = vok_resolved_or_refused(r.path);
    // Where no file can be made in the directory, --unsafe-writes writes
    // the file in place, under an flock of the file, for want of a lock
    // file.
    std::string why;
    bool in_place = !vok_directory_allows_replacing(file, why);
    if (in_place && !r.unsafe_writes)
        vok_refuse("cannot change " + r.path + ": " + why);
    // A dry run reads once and writes nothing, so it needs neither the lock
    // nor the right to write.
    std::optional<VokLock> lock;
    if (!r.dry_run && !in_place)
        lock_changes(lock.emplace(file), file, r.path);
    for (int attempt = 1;; ++attempt) {
        VokOldFile old = vok_old_file_or_refused(file);
        VokLines lines(old.text);
        VokChange change = planned(r, old, lines).change;
        bool write_in_place = in_place || (r.unsafe_writes && vok_is_mount_point(file, old));
        if (in_place && !old.exists && !change.empty())
            vok_refuse("cannot change " + r.path + ": it does not exist, and no file can be created in its directory");
        if (r.dry_run)
            return print_diff(r, file, old, lines, change, write_in_place);
        if (change.empty())
            return 0;
        if (attempt == 1)
            vok_warn_of_other_names(r.path, old);
        std::vector<std::string_view> pieces = vok_pieces(old.text, lines, change);
        VokReplaced replaced = write_in_place ? vok_write_in_place(file, old, pieces, vok_lock_seconds, why)
                                              : vok_replace_file(file, old, pieces, why);
        int status = vok_replacement_status(r.path, replaced, why, lock ? &*lock : nullptr);
        if (status >= 0)
            return status;
        if (attempt == max_attempts)
            vok_refuse("another program changed " + r.path + " each time it was read (" + std::to_string(max_attempts) +
                       " times); nothing was changed");
    }
}

void vok_warn_of_other_names(const std::string &path, const VokOldFile &old)
{
    if (old.exists && old.st.st_nlink > 1)
        std::fprintf(stderr, "voksetconf: warning: %s has %lu other names (hard links), which keep the old text\n",
                     path.c_str(), static_cast<unsigned long>(old.st.st_nlink - 1));
}

int vok_replacement_status(const std::string &path, VokReplaced replaced, const std::string &why, VokLock *lock)
{
    if (replaced == VokReplaced::done || replaced == VokReplaced::unconfirmed) {
        vok_stdout_failure_status(vok_changed_unconfirmed);
        if (lock != nullptr)
            lock->keep();
    }
    switch (replaced) {
    case VokReplaced::done:
        return 0;
    case VokReplaced::failed:
        vok_refuse("cannot write " + path + ": " + why + "; it was left as it was");
    case VokReplaced::unconfirmed:
        std::fprintf(stderr, "voksetconf: %s was changed, but %s\n", path.c_str(), why.c_str());
        return vok_changed_unconfirmed;
    case VokReplaced::changed_meanwhile:
        break;
    }
    return -1;
}
