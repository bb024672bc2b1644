// Reading the file before a change: opened only as the regular file that
// was resolved, and only as much as a configuration can be.

#include "vok_old_file.h"

#include "vok_fd_io.h"
#include "vok_file_messages.h"
#include "vok_open_regular.h"
#include "vok_root_policy.h"
#include "vok_wait.h"

// Turns one guarded open into either a filled old or a message in why. Size is checked first, then
// root's policy, and the text is read only after both pass. Callers must go by the return value
// before old.exists, which is already true when the read itself fails.
bool vok_read_old_file(const VokResolved &file, VokOldFile &old, int seconds, std::string &why)
{
    std::string shown = file.shown();
    old = VokOldFile{};
    switch (vok_open_regular(file.dir.get(), file.name, old.fd, old.st, vok_seconds_now() + seconds)) {
    case VokOpened::missing:
        // Creating a file is a change too, so the policy is asked even without a status;
        // old.exists stays false from the reset above.
        return vok_root_may_change(file, nullptr, why);
    case VokOpened::not_regular:
        // vok_resolve_path follows links to their end, so a link found here took the name later.
        why = S_ISLNK(old.st.st_mode) ? shown + " became a symbolic link after it was resolved"
                                      : shown + " is not a regular file but " + vok_file_kind(old.st.st_mode);
        return false;
    case VokOpened::failed:
        why = "cannot read " + shown + ": " + vok_errno_text();
        return false;
    case VokOpened::busy:
        why = "cannot read " + shown + ": " + vok_lease_held(seconds);
        return false;
    case VokOpened::file:
        break;
    }
    // Exactly 67108864 bytes still pass; 67108865 are refused.
    if (old.st.st_size > vok_max_file_size) {
        why = "refusing to change " + shown + ": it is " + std::to_string(old.st.st_size) +
              " bytes long, and a configuration file is at most " + std::to_string(vok_max_file_size) + " bytes";
        return false;
    }
    if (!vok_root_may_change(file, &old.st, why))
        return false;
    old.exists = true;
    old.text.reserve(static_cast<std::size_t>(old.st.st_size) + 1);
    if (vok_read_all(old.fd.get(), old.text))
        return true;
    why = "cannot read " + shown + ": " + vok_errno_text();
    return false;
}
