// FASTA entries: a header line that begins with ">", and the lines up to
// the next such line or the end of input, which completes the entry. A
// "*" in a sequence is a stop mark, dropped; lines that begin with ";"
// (old comments) are skipped whole, even between sequence lines.
#include <cstring>

#include "seqio/reader.h"

// The header line's rules serve FASTQ too, after its "@".
size_t headerroom(const QVreader *reader)
{
    const size_t idroom = reader->maxid > 0 ? reader->maxid : 1;
    const size_t titleroom = reader->maxtitle > 0 ? reader->maxtitle : 1;
    return idroom > QV_NOLIMIT - titleroom ? QV_NOLIMIT : idroom + titleroom;
}

int splitheader(QVreader *reader, entryview *view, const lineread *line)
{
    QVsource *in = reader->source;
    char *text = reader->idbuffer.bytes;
    const size_t length = line->length;
    size_t idstart = 1;
    while (idstart < length && (text[idstart] == ' ' || text[idstart] == '\t'))
        ++idstart;
    // The line is NUL-terminated at its length: a NUL ends the word too.
    const size_t idend = idstart + strcspn(text + idstart, " \t");
    size_t titlestart = idend;
    while (titlestart < length && (text[titlestart] == ' ' || text[titlestart] == '\t'))
        ++titlestart;
    view->idcut = line->overlong && idend == length && line->next != ' ' && line->next != '\t' && line->next != '\0';

    textbuffer *title = &reader->titlebuffer;
    if (!readyforread(reader, title, reader->maxtitle, 1))
        return 0;
    size_t titlelength = length - titlestart;
    if (titlelength > title->capacity - 1)
        titlelength = title->capacity - 1;
    while (title->size < titlelength + 1)
        if (!growbuffer(title)) {
            outofmemory(in, title);
            return 0;
        }
    memcpy(title->bytes, text + titlestart, titlelength);
    title->bytes[titlelength] = '\0';
    view->titlecut = !view->idcut && (line->overlong || titlelength < length - titlestart);

    text[idend] = '\0';
    view->id = text + idstart;
    view->idlength = idend - idstart;
    view->title = title->bytes;
    view->titlelength = titlelength;
    view->type[0] = '\0';
    if (view->idcut)
        reportidcut(reader, view->id);
    if (view->titlecut)
        report(reader, QV_TITLE_CUT, view->id, "Title truncated: %s", view->id);
    return 1;
}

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
    QVformatrules rules = fastalikerules("fasta");
    rules.readheader = readfastaheader;
    return rules;
}

const QVformatrules fastarules = makefastarules();
