// pirgen: writes realistic PIR input of a chosen size to standard output.
//
//   pirgen BYTES [SEED] [--shape default|numbered|longline]
//
// The same arguments give the same bytes; the default shape with or without
// "--shape default" gives the same bytes too. The shapes: default mixes the
// common body layouts and lengths, numbered holds entries of about 500 bytes
// whose bodies are numbered lines of blocks of ten, longline bodies of about
// 6000 residues on one line each. A summary line, "ENTRIES entries RESIDUES
// residues BYTES bytes", goes to standard error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/pirgen.h"

static const char usage[] = "usage: pirgen BYTES [SEED] [--shape default|numbered|longline]\n";

int main(int argc, char **argv)
{
    const char *positional[2] = {nullptr, nullptr};
    int npositional = 0;
    pirshape shape = pirshape::mixed;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--shape") == 0) {
            if (i + 1 == argc) {
                fputs(usage, stderr);
                return 2;
            }
            const char *name = argv[++i];
            if (strcmp(name, "default") == 0) {
                shape = pirshape::mixed;
            } else if (strcmp(name, "numbered") == 0) {
                shape = pirshape::numbered;
            } else if (strcmp(name, "longline") == 0) {
                shape = pirshape::longline;
            } else {
                fprintf(stderr, "pirgen: not a shape: %s (default, numbered or longline)\n", name);
                return 2;
            }
        } else if (npositional < 2) {
            positional[npositional++] = argv[i];
        } else {
            fputs(usage, stderr);
            return 2;
        }
    }
    if (npositional == 0) {
        fputs(usage, stderr);
        return 2;
    }
    char *end;
    errno = 0;
    long long bytes = strtoll(positional[0], &end, 10);
    if (errno != 0 || *end != '\0' || bytes < 0) {
        fprintf(stderr, "pirgen: not a size in bytes: %s\n", positional[0]);
        return 2;
    }
    uint64_t seed = 20240601;
    if (positional[1] != nullptr) {
        seed = strtoull(positional[1], &end, 10);
        if (errno != 0 || *end != '\0') {
            fprintf(stderr, "pirgen: not a seed: %s\n", positional[1]);
            return 2;
        }
    }
    pirsummary summary = writepir(stdout, bytes, seed, shape);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("pirgen: writing output");
        return 1;
    }
    fprintf(stderr, "%lld entries %lld residues %lld bytes\n", summary.entries, summary.residues, summary.bytes);
    return 0;
}
