// openread: reads files through seqopen, for timing the input layer alone.
//
//   openread [--entries] FILE...
//
// Reads each FILE ("-" for standard input) to its end, in 1 MiB freads, or
// with --entries as the program does, one entry at a time with gseq (mode
// 2), and writes "FILE: BYTES bytes" or "FILE: ENTRIES entries" to standard
// output. A file that cannot be opened or read to its end without a fault
// is reported on standard error and makes the status 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "seqio/seqio.h"

static char chunk[1 << 20];

int main(int argc, char **argv)
{
    bool entries = argc > 1 && strcmp(argv[1], "--entries") == 0;
    int status = 0;
    for (int i = entries ? 2 : 1; i < argc; i++) {
        FILE *in = seqopen(argv[i]);
        if (in == nullptr) {
            fprintf(stderr, "openread: %s: %s\n", argv[i], strerror(errno));
            status = 1;
            continue;
        }
        long long count = 0;
        if (entries) {
            seqentry record{};
            int index = 0;
            MAXslen = 1 << 20;
            while (gseq(in, &record, &index, 2) == 1)
                count++;
            free(record.id);
            free(record.title);
            free(record.seq);
        } else {
            size_t n;
            while ((n = fread(chunk, 1, sizeof chunk, in)) > 0)
                count += n;
        }
        const char *reason = nullptr;
        if (!seqclose(in, &reason)) {
            fprintf(stderr, "openread: %s: %s\n", argv[i], reason);
            status = 1;
        }
        printf("%s: %lld %s\n", argv[i], count, entries ? "entries" : "bytes");
    }
    return status;
}
