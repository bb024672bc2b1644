/* The store's header compiles as C, and a C program links the store and
 * calls each of its operations. */
#include "version.h"
#include "vok_conf.h"

#include <stdio.h>

/* The header's version is the release's: 7.04j is 7.4.10. */
#if VOK_CONF_VERSION_MAJOR != VOK_VERSION_MAJOR || VOK_CONF_VERSION_MINOR != VOK_VERSION_MINOR ||                      \
    VOK_CONF_VERSION_PATCH != VOK_VERSION_RELEASE - 'a' + 1
#error "the version of vok_conf.h is not the release's"
#endif
#include <stdlib.h>
#include <string.h>

static int check(char *s, const char *want)
{
    int ok = s != NULL && strcmp(s, want) == 0;
    if (!ok)
        fprintf(stderr, "got \"%s\", want \"%s\"\n", s ? s : "(null)", want);
    free(s);
    return ok;
}

int main(int argc, char **argv)
{
    int ok = 1;
    char version[16];
    if (argc != 2 || read_vok_conf(argv[1]) != 0)
        return 1;
    /* The version text is the version's numbers. */
    snprintf(version, sizeof version, "%d.%02d%c", VOK_VERSION_MAJOR, VOK_VERSION_MINOR, VOK_VERSION_RELEASE);
    ok &= strcmp(version, VOK_VERSION_STRING) == 0;
    ok &= check(find_vok_conf("data", 0), "/srv/b");
    ok &= check(find_vok_conf("data", 1), "/srv/a");
    ok &= find_vok_conf("data", 1) == NULL;
    ok &= check(def_vok_conf("data"), "/var/ax25/vok");
    ok &= check(get_vok_def(0), "conf\t/etc/ax25/vok");
    ok &= check(get_vok_all(0), "s Mess\tthree");
    free_vok_conf();
    ok &= find_vok_conf("data", 0) == NULL;
    return ok ? 0 : 1;
}
