/* Leaks one block for certain: the memory checks of the test run must
 * fail on it, or they could not fail on the tool either. */
#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    char *p = malloc(64);
    if (p == NULL)
        return 2;
    snprintf(p, 64, "lost");
#ifdef __clang_analyzer__
    /* The leak is what this program is for; the static analyzer, which
     * would rightly report it, is shown none. */
    free(p);
#endif
    p = NULL;
    return 0;
}
