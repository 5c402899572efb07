// FASTA entries: a header line that begins with ">", and the lines up to
// the next such line or the end of input, which completes the entry. A
// "*" in a sequence is a stop mark, dropped; lines that begin with ";"
// (old comments) are skipped whole, even between sequence lines.
#include <cstring>

#include "seqio/read/reader.h"

// Reads the next entry: its header line, the first line that begins with
// ">" (the lines before it skipped as free text, but for those that mark
// another format's record, where the rules say so), and its body.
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
    if (!findheader(reader->source, '>', header, &line, &result->linefeedsbefore, told, &result->offset)) {
        if (line.end == INPUT_ENDED)
            result->outcome = FORMAT_END;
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
