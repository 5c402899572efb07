// Copies sequence entries from standard input to standard output: each one
// is read with gseq and written back with pseq as ">ID", the title line and
// the body's letters closed by "*". The input may be compressed (gzip, zstd,
// xz or bzip2). Exits 1 when the input cannot be read to its end, ends
// inside an entry, or the output cannot be written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>

#include "seqio/seqio.h"

int main()
{
    FILE *in = seqopen("-");
    if (in == nullptr) {
        fprintf(stderr, "consumer: standard input: %s\n", strerror(errno));
        return 1;
    }
    seqentry entry{}; // slen 0: gseq obtains the buffers on the first read
    int index = 0;    // one record, reused for every entry
    while (gseq(in, &entry, &index, 2) > 0)
        pseq(stdout, &entry, &index);
    // gseq stopped either at the end of input (nothing of an identifier read)
    // or inside an entry, which it reported on standard error.
    const bool cut_off = entry.ilen > 0;
    free(entry.id);
    free(entry.title);
    free(entry.seq);
    const char *reason = nullptr;
    const bool whole = seqclose(in, &reason) == 1;
    if (!whole)
        fprintf(stderr, "consumer: standard input: %s\n", reason);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("Error writing output");
        return 1;
    }
    return cut_off || !whole ? 1 : 0;
}
