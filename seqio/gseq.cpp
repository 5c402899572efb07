// The entry reader, with the capacity limits it reads, and the entry writer.
#include "seqio/seqio.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "qvutil/qvutil.h"
#include "seqio/reader.h"

int MAXnseq = 1000;
int MAXslen = 8000;
int MAXilen = 20;
int MAXtlen = 500;

// One of the three buffers of an entry: the reader stores into work, which
// the process keeps from entry to entry and which grows on demand up to the
// limit, so memory follows the longest entry read, not the limit. A record
// then takes a copy of exactly what was stored. The texts name the buffer
// in the report of a failed allocation: for a record that holds no buffers
// yet, when the work buffer grows, and for the record's copy.
struct entrybuffer {
    textbuffer work;
    const char *newtext;
    const char *growtext;
    const char *copytext;
};

static entrybuffer idbuffer = {{}, "No space for ID - gseq - (1)", "No space for ID - gseq - (2)",
                               "No space for ID - gseq - (3)"};
static entrybuffer titlebuffer = {{}, "No space for TITLE - gseq (1)", "No space for TITLE - gseq - (2)",
                                  "No space for TITLE - gseq - (3)"};
static entrybuffer seqbuffer = {{}, "No space for SEQ - gseq - (1)", "No space for SEQ - gseq - (2)",
                                "No space for SEQ - gseq - (3)"};

// The work buffer at its first use; it doubles from there.
static const int firstsize = 256;

// Makes a work buffer ready for a read under its limit as it stands now (a
// limit below 2 is taken as 2: the readers could not progress).
static textbuffer *readyforread(entrybuffer *buffer, bool fresh, long limit)
{
    textbuffer *work = &buffer->work;
    const int capacity = limit < 2 ? 2 : limit > INT_MAX ? INT_MAX : static_cast<int>(limit);
    const char *text = fresh ? buffer->newtext : buffer->growtext;
    if (work->bytes == nullptr || work->size > capacity) {
        int size = work->bytes == nullptr && capacity > firstsize ? firstsize : capacity;
        char *sized = static_cast<char *>(realloc(work->bytes, static_cast<size_t>(size)));
        mcheck(sized, text);
        work->bytes = sized;
        work->size = size;
    }
    work->capacity = capacity;
    work->growtext = text;
    return work;
}

// The record's copy of the length bytes a read stored: a new buffer when
// the record holds none or its own (oldlength bytes) is not the right size.
// The old text is replaced, so a new buffer is not worth a resize that
// would copy it.
static char *keepcopy(char *buffer, bool fresh, int oldlength, const char *stored, int length,
                      const entrybuffer *texts)
{
    if (fresh || length != oldlength) {
        if (!fresh)
            free(buffer);
        buffer = static_cast<char *>(malloc(static_cast<size_t>(length)));
        if (buffer == nullptr)
            mcheck(buffer, fresh ? texts->newtext : texts->copytext); // reports and ends the process
    }
    memcpy(buffer, stored, static_cast<size_t>(length));
    return buffer;
}

// Reads the identifier line and the title of the next PIR entry into the
// work buffers; fresh says whether allocation failures are reported as
// those of a record without buffers. Returns 0, with *lost set when an
// identifier line was found, when no entry can be read.
static int readpirheader(FILE *in, bool fresh, entryview *view, bool *lost)
{
    textbuffer *id = readyforread(&idbuffer, fresh, MAXilen);
    idread found;
    int ilen = findid(in, id, &found);
    if (ilen <= 0)
        return 0;
    *lost = true;
    view->id = id->bytes;
    view->idlength = ilen - 1;
    view->idcut = found.cut;
    memcpy(view->type, found.type, sizeof view->type);

    textbuffer *title = readyforread(&titlebuffer, fresh, MAXtlen);
    lineread line;
    readline(in, title, true, &line);
    if (line.end != ENDED) {
        // A read error is the caller's to report (ferror, errno), not a
        // short input.
        if (line.end == INPUT_ENDED)
            fputs("End of file before title found\n", stderr);
        return 0;
    }
    if (line.overlong)
        fprintf(stderr, "Title truncated: %s\n", id->bytes);
    view->title = title->bytes;
    view->titlelength = line.length;
    view->titlecut = line.overlong;
    return 1;
}

// Reads the header line of the next FASTA entry: the identifier is its
// first word, the title the rest after the blanks and tabs that follow.
// The line keeps MAXilen - 1 + MAXtlen - 1 characters (518 with the
// defaults), the title MAXtlen - 1 of them.
static int readfastaheader(FILE *in, bool fresh, entryview *view, bool *lost)
{
    const long idroom = MAXilen < 2 ? 1 : MAXilen - 1L;
    const long titleroom = MAXtlen < 2 ? 1 : MAXtlen - 1L;
    textbuffer *header = readyforread(&idbuffer, fresh, idroom + titleroom + 1);
    lineread line;
    if (!findheader(in, header, &line))
        return 0;
    *lost = true;
    char *text = header->bytes;
    const int length = line.length;
    int idend = 1;
    while (idend < length && text[idend] != ' ' && text[idend] != '\t' && text[idend] != '\0')
        ++idend;
    int titlestart = idend;
    while (titlestart < length && (text[titlestart] == ' ' || text[titlestart] == '\t'))
        ++titlestart;
    view->idcut = line.overlong && idend == length && line.next != ' ' && line.next != '\t' && line.next != '\0';

    textbuffer *title = readyforread(&titlebuffer, fresh, MAXtlen);
    int titlelength = length - titlestart;
    if (titlelength > title->capacity - 1)
        titlelength = title->capacity - 1;
    while (title->size < titlelength + 1)
        growbuffer(title);
    memcpy(title->bytes, text + titlestart, static_cast<size_t>(titlelength));
    title->bytes[titlelength] = '\0';
    view->titlecut = !view->idcut && (line.overlong || titlelength < length - titlestart);

    text[idend] = '\0';
    view->id = text + 1;
    view->idlength = idend - 1;
    view->title = title->bytes;
    view->titlelength = titlelength;
    view->type[0] = '\0';
    if (view->idcut)
        fprintf(stderr, "Identifier truncated: %s\n", view->id);
    if (view->titlecut)
        fprintf(stderr, "Title truncated: %s\n", view->id);
    return 1;
}

static const bodykind *bodykinds[2][KEEPSET_COUNT] = {
    {&letterbody, &gapbody, &structurebody},
    {&fastaletterbody, &fastagapbody, &fastastructurebody},
};

// Reads the body of the entry whose header was read.
static int readbodyof(FILE *in, bool fresh, entryformat format, keepset keep, entryview *view)
{
    textbuffer *body = readyforread(&seqbuffer, fresh, MAXslen);
    bodyend end;
    int slen = readbody(in, body, bodykinds[format == FASTA_ENTRIES][keep], &end, &view->dropped);
    if (slen <= 0) {
        // A structure body cut off by the end of input is no entry either,
        // but has no message of its own.
        if (end == BODY_INPUT_ENDED && keep != KEEP_NONWHITE)
            fprintf(stderr, "Zero length sequence: %s\n", view->id);
        return 0;
    }
    // A FASTA body always ends at the next header.
    view->missingstar = end == BODY_NEXT_ENTRY && format == PIR_ENTRIES;
    if (view->missingstar)
        fprintf(stderr, "Missing * in entry: %s\n", view->id);
    view->body = body->bytes + 1;
    view->bodylength = slen - 2;
    view->bodycut = end == BODY_FULL;
    return 1;
}

static int readheader(FILE *in, entryformat format, bool fresh, entryview *view, bool *lost)
{
    *lost = false;
    return format == FASTA_ENTRIES ? readfastaheader(in, fresh, view, lost) : readpirheader(in, fresh, view, lost);
}

int readentry(FILE *in, entryformat format, keepset keep, entryview *view, bool *lost)
{
    *view = entryview{};
    if (readheader(in, format, false, view, lost) <= 0 || readbodyof(in, false, format, keep, view) <= 0)
        return 0;
    *lost = false;
    return 1;
}

// gseq and gfasta: an entry of format read into records[*index].
static int readrecord(FILE *in, entryformat format, seqentry *records, int *index, int mode)
{
    if (*index < 0 || static_cast<long>(*index) >= static_cast<long>(MAXnseq) - 1)
        return 0;
    seqentry *entry = &records[*index];
    // All three buffers are new or reused by the same test: slen 0 means the
    // record holds none.
    const bool fresh = entry->slen == 0;

    // The sizes of the record's buffers, when it holds any. A failed step
    // leaves its 0 in ilen or tlen, which never matches a stored length, so
    // the buffer behind it is replaced at the next read.
    const int oldilen = fresh ? 0 : entry->ilen;
    const int oldtlen = fresh ? 0 : entry->tlen;
    const int oldslen = entry->slen;

    entryview view = {};
    bool lost;
    const bool header = readheader(in, format, fresh, &view, &lost) > 0;
    // The identifier is kept as soon as it was read, also for an entry that
    // then has no title; the failing step leaves its 0 in ilen or tlen.
    entry->ilen = header || lost ? view.idlength + 1 : 0;
    if (entry->ilen > 0)
        entry->id = keepcopy(entry->id, fresh, oldilen, view.id, entry->ilen, &idbuffer);
    if (!header) {
        if (lost)
            entry->tlen = 0;
        return 0;
    }
    entry->tlen = view.titlelength + 1;
    entry->title = keepcopy(entry->title, fresh, oldtlen, view.title, entry->tlen, &titlebuffer);

    if (readbodyof(in, fresh, format, mode <= 0 ? KEEP_NONWHITE : KEEP_LETTERS, &view) <= 0) {
        entry->slen = 0;
        return 0;
    }
    // The body with the reader's leading blank in front of it.
    entry->slen = view.bodylength + 2;
    entry->seq = keepcopy(entry->seq, fresh, oldslen, view.body - 1, entry->slen, &seqbuffer);

    if (mode == 1)
        seqtoi(entry->seq, entry->slen);
    return 1;
}

int gseq(FILE *in, seqentry *records, int *index, int mode)
{
    return readrecord(in, PIR_ENTRIES, records, index, mode);
}

int gfasta(FILE *in, seqentry *records, int *index, int mode)
{
    return readrecord(in, FASTA_ENTRIES, records, index, mode);
}

int pseq(FILE *out, seqentry *records, int *index)
{
    const seqentry *entry = &records[*index];
    fprintf(out, ">%s\n", entry->id);
    fprintf(out, "%s\n", entry->title);
    // The body as held, without the leading blank and the NUL: after a
    // mode 1 read these are residue codes, NUL bytes included.
    if (entry->slen > 2)
        fwrite(entry->seq + 1, 1, static_cast<size_t>(entry->slen - 2), out);
    fputs("*\n", out);
    fflush(out);
    return 1;
}
