// Internal to the setter: the temporary files that a killed run left.
#ifndef VOK_STALE_TEMPORARIES_H
#define VOK_STALE_TEMPORARIES_H

#include <string>

// Removes the temporary files beside the named file that only a run
// killed between naming its new file and renaming it can have left,
// whoever owns them now (a new file is given the old one's owner before it
// is named).  Called with the file's lock held, so that no live run's file
// is among them.
void vok_remove_stale_temporaries(int dir, const std::string &name);

#endif
