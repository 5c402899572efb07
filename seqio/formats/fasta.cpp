// FASTA entries: a header line that begins with ">", and the lines up to
// the next such line or the end of input, which completes the entry. A
// "*" in a sequence is a stop mark, dropped; lines that begin with ";"
// (old comments) are skipped whole, even between sequence lines.
#include <cstring>

#include "seqio/read/reader.h"

// Reads the header line of the next entry, the first line that begins
// with ">".
static int readfastaheader(QVreader *reader, entryview *view, bool *started)
{
    textbuffer *header = &reader->idbuffer;
    if (!readyforread(reader, header, headerroom(reader), 1))
        return 0;
    lineread line;
    if (!findheader(reader->source, '>', header, &line))
        return 0;
    *started = true;
    return splitheader(reader, view, &line);
}

static constexpr QVformatrules makefastarules()
{
    QVformatrules rules = fastalikerules();
    rules.readheader = readfastaheader;
    return rules;
}

const QVformatrules fastarules = makefastarules();
