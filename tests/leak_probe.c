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
    p = NULL;
    return 0;
}
