// PIR entries: ">XX;ID" (or ">ID") and a title line, then a body up to "*".
// A ">" that begins a line ends a body whose "*" is missing: the entry is
// repaired and that line starts the next one. The end of input inside a
// body loses the entry.
#include <cstring>

#include "seqio/read/reader.h"

// Reads the identifier line and the title line of the next entry.
static int readpirheader(QVreader *reader, entryview *view, bool *started)
{
    QVsource *in = reader->source;
    textbuffer *id = &reader->idbuffer;
    if (!readyforread(reader, id, reader->maxid, 1))
        return 0;
    if (!seekheader(in, '>'))
        return 0;
    lineread line;
    identifierline whole;
    const char *text;
    bool cut = false;
    if (scanidentifierline(in->next, in->end, &whole) && whole.length < id->capacity && whole.idlength < id->size) {
        // The usual line, short and whole in hand: its identifier is taken
        // from where it lies, the line itself never copied.
        text = in->next;
        line.length = whole.length;
        copyidentifier(text, in->end, &whole, id);
        view->idlength = whole.idlength;
        in->next += whole.linefeed + 1;
    } else {
        readline(in, id, true, &line);
        if (line.end == READ_FAILED)
            return 0;
        cut = identifiercut(id->bytes, &line);
        text = id->bytes;
    }
    // An identifier line cut off by the end of input still starts an
    // entry, which then has no title.
    *started = true;
    if (line.length >= 4 && text[3] == ';' && text[1] != '\0' && text[2] != '\0') {
        view->type[0] = text[1];
        view->type[1] = text[2];
        view->type[2] = '\0';
    }
    if (text == id->bytes)
        view->idlength = cleanidentifier(id->bytes, line.length, id->size) - 1;
    view->id = id->bytes;
    view->idcut = cut;
    if (cut)
        reportidcut(reader, view->id);

    textbuffer *title = &reader->titlebuffer;
    if (!readyforread(reader, title, reader->maxtitle, 1))
        return 0;
    if (!readshortline(in, title, &line))
        readline(in, title, true, &line);
    if (line.end != ENDED) {
        // A read error is reported as such, not as a short input.
        if (line.end == INPUT_ENDED)
            report(reader, QV_NO_TITLE, view->id, "End of file before title found");
        return 0;
    }
    if (line.overlong)
        report(reader, QV_TITLE_CUT, view->id, "Title truncated: %s", view->id);
    view->title = title->bytes;
    view->titlelength = line.length;
    view->titlecut = line.overlong;
    return 1;
}

static constexpr QVformatrules makepirrules()
{
    QVformatrules rules = {};
    for (const unsigned char stop : {'*', '>'})
        rules.stops[stop] = true;
    rules.headermark = '>';
    rules.endmark = '*';
    rules.reportmissing = true;
    rules.readheader = readpirheader;
    return rules;
}

const QVformatrules pirrules = makepirrules();
