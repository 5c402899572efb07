// The entry writers: PIR with a type code and a line width, FASTA with a
// line width.
#include <cstring>

#include "seqio/seqio.h"
#include "seqio/streamview.h"

// The body in lines of width residues (0: one line), each closed by a line
// feed; with star, "*" goes right after the last residue, on its line.
static void writelines(FILE *out, const entryview *entry, int width, bool star)
{
    const char *body = entry->body;
    size_t left = entry->bodylength > 0 ? static_cast<size_t>(entry->bodylength) : 0;
    const size_t step = width > 0 ? static_cast<size_t>(width) : left;
    while (left > step) {
        putbytes(out, body, step);
        putc_unlocked('\n', out);
        body += step;
        left -= step;
    }
    putbytes(out, body, left);
    if (star)
        putbytes(out, "*\n", 2);
    else if (left > 0)
        putc_unlocked('\n', out);
}

int writepir(FILE *out, const entryview *entry, const char *type, int width)
{
    if (type == nullptr || type[0] == '\0')
        type = "P1";
    const char mark[4] = {'>', type[0], type[1], ';'};
    if (type[1] != '\0')
        putbytes(out, mark, 4);
    else {
        putbytes(out, mark, 2);
        putc_unlocked(';', out);
    }
    // The identifier (it holds no NUL) and the title up to a NUL, as the
    // reader stored them.
    putbytes(out, entry->id, static_cast<size_t>(entry->idlength));
    putc_unlocked('\n', out);
    putbytes(out, entry->title, strlen(entry->title));
    putc_unlocked('\n', out);
    writelines(out, entry, width, true);
    return ferror_unlocked(out) ? 0 : 1;
}

int writefasta(FILE *out, const entryview *entry, int width)
{
    putc_unlocked('>', out);
    putbytes(out, entry->id, static_cast<size_t>(entry->idlength));
    if (entry->title[0] != '\0') {
        putc_unlocked(' ', out);
        putbytes(out, entry->title, strlen(entry->title));
    }
    putc_unlocked('\n', out);
    writelines(out, entry, width, false);
    return ferror_unlocked(out) ? 0 : 1;
}
