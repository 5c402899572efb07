// Copies sequence entries from standard input to standard output in PIR
// form: each entry is read with a reader of the library (its format
// recognised by its content, compressed input decoded) and written by the
// library's PIR writer as ">P1;ID", the title line and the body's letters
// closed by "*". Messages about entries go to standard error. Exits 1 when
// the input cannot be read to its end, an entry was lost, the input holds
// no entry, or the output cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "seqio/seqio.h"

int main()
{
    QVreader reader;
    if (!QVreaderopen(&reader, "-", AUTO_ENTRIES, KEEP_LETTERS)) {
        fprintf(stderr, "consumer: standard input: %s\n", strerror(errno));
        return 1;
    }
    QVsink out;
    QVsinkfile(&out, stdout);
    QVwriteoptions options = {};
    options.width = -1; // the format's own width: one line for PIR

    entryview entry;
    while (readentry(&reader, &entry) > 0)
        if (!QVwriteentry(&out, &options, &entry))
            break;
    const bool lost = reader.counts.lost > 0 || reader.noentries;
    char reason[200];
    const bool whole = QVreaderclose(&reader, reason) == 1;
    if (!whole)
        fprintf(stderr, "consumer: standard input: %s\n", reason);
    if (out.error != 0 || fflush(stdout) != 0 || ferror(stdout)) {
        perror("Error writing output");
        return 1;
    }
    return lost || !whole ? 1 : 0;
}
