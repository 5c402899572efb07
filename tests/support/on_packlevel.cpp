// on_packlevel LEVEL [PROGRAM ARGS...]: runs PROGRAM with the body packers
// of LEVEL forced (PIRCLEAN_PACKLEVEL=LEVEL). Without PROGRAM it only
// answers whether this processor has LEVEL. Exits 77, which the tests count
// as skipped, when the processor lacks LEVEL, and 2 when LEVEL names none.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "seqio/read/packers.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        fputs("usage: on_packlevel LEVEL [PROGRAM ARGS...]\n", stderr);
        return 2;
    }
    int level = findpacklevel(argv[1]);
    if (level < 0) {
        fprintf(stderr, "on_packlevel: %s names no packing level\n", argv[1]);
        return 2;
    }
    if (!forcepacklevel(static_cast<packlevel>(level))) {
        printf("packing level %s is absent: skipped\n", argv[1]);
        return 77;
    }
    if (argc == 2)
        return 0;
    if (setenv("PIRCLEAN_PACKLEVEL", argv[1], 1) != 0) {
        perror("on_packlevel: setenv");
        return 2;
    }
    execv(argv[2], argv + 2);
    fprintf(stderr, "on_packlevel: cannot run %s: ", argv[2]);
    perror(nullptr);
    return 2;
}
