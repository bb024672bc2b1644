/* floor: the least a program can do for one query of a configuration file,
 * the lower bound that the benchmarks divide vokgetconf's figures by.  It
 * reads the file with fgets into a 256-byte buffer, keeps the last value of
 * the keyword and prints it.  No case folding, no quotes, no defaults.
 *
 *     floor FILE KEY
 */
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    FILE *f = fopen(argv[1], "r");
    if (f == NULL)
        return 1;
    size_t klen = strlen(argv[2]);
    char line[256];
    char value[256];
    int found = 0;
    while (fgets(line, sizeof line, f) != NULL) {
        if (strncmp(line, argv[2], klen) != 0)
            continue;
        char *p = strchr(line + klen, '=');
        if (p == NULL)
            continue;
        for (++p; *p == ' '; ++p) {
        }
        size_t n = strcspn(p, "\n");
        memcpy(value, p, n);
        value[n] = '\0';
        found = 1;
    }
    fclose(f);
    if (!found)
        return 1;
    printf("%s\n", value);
    return 0;
}
