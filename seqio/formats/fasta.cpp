// FASTA entries: a header line that begins with ">", and the lines up to
// the next such line or the end of input, which completes the entry. A
// "*" in a sequence is a stop mark, dropped; lines that begin with ";"
// (old comments) are skipped whole, even between sequence lines.
#include <cstring>

#include "seqio/read/reader.h"

// Skips the lines of a PIR entry met in input recognised as FASTA after
// its identifier line, up to the next ">" line, each one of another
// format's record (foreignline). Returns false when the input ended or
// failed first.
static bool skippirlines(QVsource *in, formatread *result)
{
    for (int c; (c = peekbyte(in)) != '>';) {
        if (c < 0)
            return false;
        foreignline(currentline(in), result);
        if (!skipline(in))
            return false;
        result->linefeedsbefore += 1;
    }
    return true;
}

// Skips the PIR entry whose identifier line line was read, and tells its
// lines (skippirlines). Returns false, with the outcome set, when the
// input ended or failed first.
static __attribute__((noinline)) bool skippirentry(QVsource *in, const lineread *line, formatread *result)
{
    const bool fed = line->end == ENDED;
    foreignline(currentline(in) - (fed ? 1 : 0), result);
    result->bodyrest = false;
    if (fed)
        result->linefeedsbefore += 1;
    if (fed && skippirlines(in, result))
        return true;
    if (endofinput(in) == INPUT_ENDED)
        result->outcome = FORMAT_END;
    return false;
}

// Reads the next entry: its header line, the first line that begins with
// ">" (the lines before it skipped as free text, but for those that mark
// another format's record, where the rules say so), and its body. In
// input recognised as FASTA, a PIR entry (a ">XX;" line, as recognition
// tells PIR, and the lines up to the next ">" line) is another format's
// record: skipped, and told.
void readfasta(QVreader *reader, void *, entryview *view, formatread *result)
{
    textbuffer *header = &reader->idbuffer;
    result->outcome = FORMAT_FAILED;
    if (!readyforread(reader, header, headerroom(reader), 1))
        return;
    lineread line;
    result->content = SPAN_ALLOWED;
    // The rest of a body cut at its limit is no text between entries: its
    // lines are body lines, foreign only as a body's are.
    const QVformatrules *rules = reader->rules;
    formatread *told = rules->marksforeign && (!reader->restofbody || rules->foreigninbody) ? result : nullptr;
    result->bodyrest = reader->restofbody;
    reader->restofbody = false;
    for (;;) {
        if (!findheader(reader->source, '>', header, &line, &result->linefeedsbefore, told, &result->offset)) {
            if (line.end == INPUT_ENDED)
                result->outcome = FORMAT_END;
            return;
        }
        if (line.length < 4 || header->bytes[3] != ';' || told == nullptr || !reader->recognised) [[likely]]
            break;
        if (!skippirentry(reader->source, &line, result))
            return;
    }
    splitheader(reader, view, &line);
    notecuts(reader, view);
    readlinebody(reader, view, result);
}

static constexpr QVformatrules makefastarules()
{
    QVformatrules rules = fastalikerules();
    rules.label = "FASTA";
    rules.read = readfasta;
    return rules;
}

const QVformatrules fastarules = makefastarules();

static constexpr QVformatrules makefastarecordrules()
{
    QVformatrules rules = makefastarules();
    rules.marksforeign = false;
    return rules;
}

const QVformatrules fastarecordrules = makefastarecordrules();
