#ifndef VOK_VERSION_H
#define VOK_VERSION_H

/* Version of vokgetconf and its store, printed in the banner as 7.04j. */
#define VOK_VERSION_MAJOR 7
#define VOK_VERSION_MINOR 4
#define VOK_VERSION_RELEASE 'j'

/* The same as the programs print it. */
#define VOK_VERSION_STRING "7.04j"

#endif
