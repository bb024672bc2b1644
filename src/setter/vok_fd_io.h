// Internal to the setter: whole reads and writes of a descriptor, short
// reads and writes and interruptions notwithstanding.
#ifndef VOK_FD_IO_H
#define VOK_FD_IO_H

#include <sys/types.h>

#include <string>
#include <string_view>

// Writes all the bytes to the descriptor; false with errno.
bool vok_write_all(int fd, std::string_view bytes);

// Appends what the descriptor holds from where it stands to its end; false
// with errno.
bool vok_read_all(int fd, std::string &text);

// Whether an open file holds exactly these bytes from an offset on.
bool vok_file_holds(int fd, off_t at, std::string_view bytes);

#endif
