/* The store's header compiles as C, and a C program links the store and
 * calls each of its operations. */
#include "vok_conf.h"

#include <stdio.h>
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
    if (argc != 2 || read_vok_conf(argv[1]) != 0)
        return 1;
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
