// FASTA entries: a header line that begins with ">", and the lines up to
// the next such line or the end of input, which completes the entry. A
// "*" in a sequence is a stop mark, dropped; lines that begin with ";"
// (old comments) are skipped whole, even between sequence lines.
#include <cstring>

#include "seqio/read/reader.h"

// Takes the line just read, a PIR entry's identifier line, as the first
// line of another format's record (foreignline): the search for the next
// header then takes the lines after it as that record's. Returns false,
// with the outcome set, when the input ended with that line.
static __attribute__((noinline)) bool skippirentry(QVsource *in, const lineread *line, formatread *result)
{
    const bool fed = line->end == ENDED;
    foreignline(currentline(in) - (fed ? 1 : 0), result);
    result->bodyrest = false;
    if (fed) {
        result->linefeedsbefore += 1;
        return true;
    }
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
