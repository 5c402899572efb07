// PIR entries: ">XX;ID" (or ">ID") and a title line, then a body up to "*".
// A ">" that begins a line ends a body whose "*" is missing: the entry is
// repaired and that line starts the next one. The end of input inside a
// body loses the entry.
#include <cstring>

#include "seqio/read/reader.h"

// Reads the identifier line and the title line of the next entry (the
// lines before it skipped as free text, but for those that mark another
// format's record, where the rules say so). Returns FORMAT_ENTRY when both
// were read, else what became of the read.
static formatoutcome readpirheader(QVreader *reader, entryview *view, formatread *result)
{
    QVsource *in = reader->source;
    textbuffer *id = &reader->idbuffer;
    if (!readyforread(reader, id, reader->maxid, 1))
        return FORMAT_FAILED;
    result->content = SPAN_ALLOWED;
    // The rest of a body cut at its limit is no text between entries.
    formatread *told = reader->rules->marksforeign && !reader->restofbody ? result : nullptr;
    reader->restofbody = false;
    if (!seekheader(in, '>', &result->linefeedsbefore, told, &result->offset))
        return in->error != 0 ? FORMAT_FAILED : FORMAT_END;
    lineread line;
    identifierline whole;
    const char *text;
    bool cut = false;
    // A NUL would end the identifier where it stands: a line that holds
    // one is read and its NULs dropped.
    if (scanidentifierline(in->next, in->end, &whole) && whole.length < id->capacity && whole.idlength < id->size &&
        !whole.nul) {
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
            return FORMAT_FAILED;
        if (holdsnul(id->bytes, line.length))
            line.length = dropnuls(reader, id->bytes, line.length);
        cut = identifiercut(id->bytes, &line);
        text = id->bytes;
    }
    // An identifier line cut off by the end of input still starts an
    // entry, which then has no title.
    if (line.length >= 4 && text[3] == ';' && text[1] != '\0' && text[2] != '\0') {
        view->type[0] = text[1];
        view->type[1] = text[2];
        view->type[2] = '\0';
    }
    if (text == id->bytes)
        view->idlength = cleanidentifier(id->bytes, line.length, id->size) - 1;
    view->id = id->bytes;
    view->idcut = cut;

    textbuffer *title = &reader->titlebuffer;
    if (!readyforread(reader, title, reader->maxtitle, 1))
        return FORMAT_FAILED;
    if (!readshortline(in, title, &line))
        readline(in, title, true, &line);
    if (line.end != ENDED) {
        // A read error is reported as such, not as a short input.
        if (line.end == READ_FAILED)
            return FORMAT_FAILED;
        notecuts(reader, view);
        note(reader, QV_NO_TITLE, view->id, "End of file before title found");
        result->cutoff = true;
        return FORMAT_LOST;
    }
    // A NUL would cut the title short where it is written.
    if (line.maynul && holdsnul(title->bytes, line.length))
        line.length = dropnuls(reader, title->bytes, line.length);
    view->title = title->bytes;
    view->titlelength = line.length;
    view->titlecut = line.overlong;
    notecuts(reader, view);
    return FORMAT_ENTRY;
}

static void readpir(QVreader *reader, void *, entryview *view, formatread *result)
{
    result->outcome = readpirheader(reader, view, result);
    if (result->outcome == FORMAT_ENTRY)
        readlinebody(reader, view, result);
}

static constexpr QVformatrules makepirrules(bool recordroutines)
{
    QVformatrules rules = {};
    for (const unsigned char stop : {'*', '>'})
        rules.stops[stop] = true;
    rules.headermark = '>';
    rules.endmark = '*';
    rules.reportmissing = true;
    rules.cutofflost = recordroutines;
    rules.marksforeign = !recordroutines;
    rules.label = "PIR";
    rules.read = readpir;
    return rules;
}

const QVformatrules pirrules = makepirrules(false);
const QVformatrules pirrecordrules = makepirrules(true);
