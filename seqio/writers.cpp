// The entry writers: PIR with a type code and a line width, FASTA with a
// line width.
#include <cstring>

#include "seqio/seqio.h"

// The body in lines of width residues (0: one line), each closed by a line
// feed; with star, "*" goes right after the last residue, on its line.
static void writelines(FILE *out, const entryview *entry, int width, bool star)
{
    const char *body = entry->body;
    size_t left = entry->bodylength > 0 ? static_cast<size_t>(entry->bodylength) : 0;
    const size_t step = width > 0 ? static_cast<size_t>(width) : left;
    while (left > step) {
        fwrite_unlocked(body, 1, step, out);
        putc_unlocked('\n', out);
        body += step;
        left -= step;
    }
    fwrite_unlocked(body, 1, left, out);
    if (star)
        putc_unlocked('*', out);
    if (star || left > 0)
        putc_unlocked('\n', out);
}

int writepir(FILE *out, const entryview *entry, const char *type, int width)
{
    if (type == nullptr || type[0] == '\0')
        type = "P1";
    putc_unlocked('>', out);
    putc_unlocked(type[0], out);
    if (type[1] != '\0')
        putc_unlocked(type[1], out);
    putc_unlocked(';', out);
    // The identifier (it holds no NUL) and the title up to a NUL, as the
    // reader stored them.
    fwrite_unlocked(entry->id, 1, static_cast<size_t>(entry->idlength), out);
    putc_unlocked('\n', out);
    fputs_unlocked(entry->title, out);
    putc_unlocked('\n', out);
    writelines(out, entry, width, true);
    return ferror(out) ? 0 : 1;
}

int writefasta(FILE *out, const entryview *entry, int width)
{
    putc_unlocked('>', out);
    fputs_unlocked(entry->id, out);
    if (entry->title[0] != '\0') {
        putc_unlocked(' ', out);
        fputs_unlocked(entry->title, out);
    }
    putc_unlocked('\n', out);
    writelines(out, entry, width, false);
    return ferror(out) ? 0 : 1;
}
