// FASTA entries: a header line that begins with ">", and the lines up to
// the next such line or the end of input, which completes the entry. A
// "*" in a sequence is a stop mark, dropped; lines that begin with ";"
// (old comments) are skipped whole, even between sequence lines.
#include <cstring>

#include "seqio/reader.h"

// Reads the header line of the next entry: the identifier is its first
// word (blanks and tabs right after the ">" skipped), the title the rest
// after the blanks and tabs that follow. The line
// keeps maxid + maxtitle characters (518 with the defaults, so the headers
// of the usual databases fit whole), the title maxtitle of them.
static int readfastaheader(QVreader *reader, entryview *view, bool *started)
{
    QVsource *in = reader->source;
    textbuffer *header = &reader->idbuffer;
    const size_t idroom = reader->maxid > 0 ? reader->maxid : 1;
    const size_t titleroom = reader->maxtitle > 0 ? reader->maxtitle : 1;
    const size_t both = idroom > QV_NOLIMIT - titleroom ? QV_NOLIMIT : idroom + titleroom;
    if (!readyforread(reader, header, both, 1))
        return 0;
    lineread line;
    if (!findheader(in, '>', header, &line))
        return 0;
    *started = true;
    char *text = header->bytes;
    const size_t length = line.length;
    size_t idstart = 1;
    while (idstart < length && (text[idstart] == ' ' || text[idstart] == '\t'))
        ++idstart;
    size_t idend = idstart;
    while (idend < length && text[idend] != ' ' && text[idend] != '\t' && text[idend] != '\0')
        ++idend;
    size_t titlestart = idend;
    while (titlestart < length && (text[titlestart] == ' ' || text[titlestart] == '\t'))
        ++titlestart;
    view->idcut = line.overlong && idend == length && line.next != ' ' && line.next != '\t' && line.next != '\0';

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
    view->titlecut = !view->idcut && (line.overlong || titlelength < length - titlestart);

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

static constexpr QVformatrules makefastarules()
{
    QVformatrules rules = {};
    rules.name = "fasta";
    rules.stops['*'] = rules.stops['>'] = rules.stops[';'] = true;
    rules.headermark = '>';
    rules.dropmark = '*';
    rules.commentmark = ';';
    rules.endsatinput = true;
    rules.cutwhenstored = true;
    rules.readheader = readfastaheader;
    return rules;
}

const QVformatrules fastarules = makefastarules();
