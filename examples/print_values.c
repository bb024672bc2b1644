/* print_values: prints every value of one keyword of the vok
 * configuration, newest first, or its built-in default when the file does
 * not set it.
 *
 *     cc print_values.c $(pkg-config --cflags --libs vok_conf) -o print_values
 *     ./print_values data [FILE]
 */
#include <vok_conf.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: print_values KEY [FILE]\n");
        return 2;
    }
    if (read_vok_conf(argc == 3 ? argv[2] : NULL) != 0) {
        fprintf(stderr, "print_values: cannot read the vok configuration\n");
        return 1;
    }

    char *value = find_vok_conf(argv[1], 0);
    if (value == NULL) {
        value = def_vok_conf(argv[1]);
        if (value == NULL) {
            fprintf(stderr, "print_values: no setting %s\n", argv[1]);
            free_vok_conf();
            return 1;
        }
        puts(value);
        free(value);
    } else {
        do {
            puts(value);
            free(value);
        } while ((value = find_vok_conf(argv[1], 1)) != NULL);
    }
    free_vok_conf();
    return 0;
}
