#ifndef VOK_CONF_H
#define VOK_CONF_H

/*
 * The vok configuration store: reads the installation's configuration file
 * (keyword-and-value lines) and answers lookups and listings merged with the
 * built-in defaults.  Keywords match on their first four characters, ASCII
 * case folded.
 *
 * Every string returned is a fresh copy from malloc(); the caller releases it
 * with free().  A null result means "nothing (more)" and leaves errno
 * unchanged, or, when a copy could not be allocated, sets errno to ENOMEM:
 * clear errno before the call to tell the two apart.
 *
 * The store keeps process-wide state (the entry list and one cursor per
 * continuable operation); none of these functions is reentrant or
 * thread-safe.
 */

/* The version of the store this header declares, as the packages and
 * pkg-config give it (7.4.10 is the release 7.04j), for a check at compile
 * time: #if VOK_CONF_VERSION_MAJOR > 7 || ... */
#define VOK_CONF_VERSION_MAJOR 7
#define VOK_CONF_VERSION_MINOR 4
#define VOK_CONF_VERSION_PATCH 10

/* No operation throws: C++ callers may count on it.  Plain C sees nothing. */
#ifdef __cplusplus
#define VOK_CONF_NOEXCEPT noexcept
extern "C" {
#else
#define VOK_CONF_NOEXCEPT
#endif

/* Reads pathname, else $VOKCONF, else /etc/ax25/vok.conf, in front of the
 * entries already read.  Returns 0 read, 1 cannot open or read (the list is
 * left as it was), 2 out of memory (the entries before the failing line stay). */
int read_vok_conf(const char *pathname) VOK_CONF_NOEXCEPT;

/* Value of the newest entry matching key (next 0), or of the next older one
 * after the last match (next non-zero); null when there is none.  A null key
 * gives null with errno EINVAL and moves no cursor. */
char *find_vok_conf(const char *key, int next) VOK_CONF_NOEXCEPT;

/* Releases every entry read so far; continued lookups then find nothing. */
void free_vok_conf(void) VOK_CONF_NOEXCEPT;

/* Built-in default value of key, or null when it has no default.  A null key
 * gives null with errno EINVAL. */
char *def_vok_conf(const char *key) VOK_CONF_NOEXCEPT;

/* Next line "keyword\tvalue" of the default table (next 0 restarts); null at
 * the end. */
char *get_vok_def(int next) VOK_CONF_NOEXCEPT;

/* Next line of the merged listing (next 0 restarts): "s key\tvalue" for every
 * entry, newest first, then "d key\tvalue" for every default no entry
 * overrides; null at the end.  Each default that the file overrides is
 * looked up on the way, which moves find_vok_conf's cursor as
 * find_vok_conf(key, 0) would: a continued lookup after it goes on from
 * there. */
char *get_vok_all(int next) VOK_CONF_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
