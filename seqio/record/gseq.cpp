// The record routines over the process's one reader: gseq, gfasta and
// pseq, with the capacity limits they read.
#include "seqio/seqio.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "qvutil/qvutil.h"
#include "seqio/read/reader.h"
#include "seqio/record/record.h"

int MAXnseq = 1000;
int MAXslen = 8000;
int MAXilen = 20;
int MAXtlen = 500;

// The texts that name the three buffers in the report of a failed
// allocation: for a record that holds no buffers yet, when the work buffer
// grows, and for the record's copy.
struct buffertexts {
    const char *newtext;
    const char *growtext;
    const char *copytext;
};

static const buffertexts idtexts = {"No space for ID - gseq - (1)", "No space for ID - gseq - (2)",
                                    "No space for ID - gseq - (3)"};
static const buffertexts titletexts = {"No space for TITLE - gseq (1)", "No space for TITLE - gseq - (2)",
                                       "No space for TITLE - gseq - (3)"};
static const buffertexts seqtexts = {"No space for SEQ - gseq - (1)", "No space for SEQ - gseq - (2)",
                                     "No space for SEQ - gseq - (3)"};

// The process's one reader for the record routines: its work buffers are
// kept from entry to entry and grow on demand up to the limits, so memory
// follows the longest entry read, not the limits. Its source is a FILE *
// source attached to the caller's stream for one call at a time.
static QVreader shared;

// A limit of the record routines (a capacity, the NUL included) as the characters
// the reader keeps: a limit below 2 is taken as 2, since the readers could
// not progress.
static size_t characters(long capacity, size_t room)
{
    return capacity < 2 ? 2 - room : static_cast<size_t>(capacity) - room;
}

// The record routines' messages are the design's own, on std_err: the
// reader's count of bytes no sequence file holds is the program's and the
// module's (its line is no line of theirs), and is not told here.
static void recordsink(void *context, const QVmessage *message)
{
    if (message->kind != QV_STRAY_BYTES)
        QVstderrsink(context, message);
}

QVreader *recordreader(FILE *in)
{
    static QVsource *source = nullptr;
    if (source == nullptr) {
        source = QVsourcefile(in);
        mcheck(source, "No space for the input stream's reader");
    }
    retargetfile(source, in);
    shared.source = source;
    shared.format = PIR_ENTRIES;
    shared.keep = KEEP_LETTERS;
    shared.sink = recordsink;
    shared.sinkcontext = nullptr;
    shared.maxid = characters(MAXilen, 1);
    shared.maxtitle = characters(MAXtlen, 1);
    shared.maxlength = characters(MAXslen, 2);
    // Read entry by entry across calls, with no look at the whole input:
    // input without entries is not told.
    shared.looked = true;
    shared.noentries = true;
    shared.rules = &pirrecordrules;
    shared.failed = false;
    shared.lost = false;
    shared.error = 0;
    return &shared;
}

void detachrecordreader(QVreader *reader)
{
    // A buffer that could not grow ends the process, as every allocation
    // of the record routines does.
    if (reader->source->error == ENOMEM || reader->error == ENOMEM) {
        const char *text = reader->error == ENOMEM ? reader->reason : reader->source->reason;
        errno = ENOMEM;
        mcheck(nullptr, text);
    }
    QVsourcesync(reader->source);
}

// The record's copy of the length bytes a read stored: a new buffer when
// the record holds none or its own (oldlength bytes) is not the right size.
// The old text is replaced, so a new buffer is not worth a resize that
// would copy it.
static char *keepcopy(char *buffer, bool fresh, int oldlength, const char *stored, int length,
                      const buffertexts *texts)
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

// A stored length as a record holds it.
static int recordlength(size_t length)
{
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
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

    QVreader *reader = recordreader(in);
    reader->format = format;
    reader->rules = format == PIR_ENTRIES ? &pirrecordrules : &fastarecordrules;
    reader->keep = mode <= 0 ? KEEP_NONWHITE : KEEP_LETTERS;
    entryview view;
    const int read = readentry(reader, &view);
    // A buffer that could not be obtained ends the process, named by the
    // part of the entry the reader had not read: the identifier, the
    // title or the body.
    if (read <= 0 && reader->error == ENOMEM) {
        const buffertexts *texts = view.id == nullptr ? &idtexts : view.title == nullptr ? &titletexts : &seqtexts;
        errno = ENOMEM;
        mcheck(nullptr, fresh ? texts->newtext : texts->growtext);
    }
    detachrecordreader(reader);

    // The identifier is kept as soon as it was read, also for an entry that
    // then has no title; the failing step leaves its 0 in ilen, tlen or slen.
    const bool idread = read > 0 || (reader->lost && view.id != nullptr);
    entry->ilen = idread ? recordlength(view.idlength + 1) : 0;
    if (entry->ilen > 0)
        entry->id = keepcopy(entry->id, fresh, oldilen, view.id, entry->ilen, &idtexts);
    if (read <= 0 && view.title == nullptr) {
        if (reader->lost)
            entry->tlen = 0;
        return 0;
    }
    entry->tlen = recordlength(view.titlelength + 1);
    entry->title = keepcopy(entry->title, fresh, oldtlen, view.title, entry->tlen, &titletexts);
    if (read <= 0) {
        entry->slen = 0;
        return 0;
    }
    // The body with the reader's leading blank in front of it.
    entry->slen = recordlength(view.bodylength + 2);
    entry->seq = keepcopy(entry->seq, fresh, oldslen, view.body - 1, entry->slen, &seqtexts);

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
