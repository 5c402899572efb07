// FASTQ entries: a header line that begins with "@", the sequence lines up
// to a line that begins with "+", then quality lines up to as many
// characters as the sequence lines hold (a quality line may begin with "@"
// or "+"). A line's characters are its bytes before its line end, LF or CR
// LF. The identifier is the header's first word and the title the rest, as
// in FASTA. The quality keeps one byte for each residue kept: where the
// keep rules leave a character of the sequence out, its quality byte goes
// too, so the two always have the same length.
//
// A record that the end of input cuts off is lost. So is a record whose
// lines do not add up, told by name, and reading goes on at the next line
// that begins with "@": a record with no "+" line before the next header,
// one whose quality is longer than its sequence, and one whose quality is
// cut short by a line that begins with "@" and is too long to be quality
// (that line is then the next header). Blank lines between records are
// skipped; other lines where a record should begin are skipped up to the
// next header, and the reader tells them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>

#include "seqio/read/reader.h"

// What a reader of FASTQ keeps between entries.
struct fastqstate {
    // The header of the next record, read ahead while the last one was
    // found lost, in the reader's buffers.
    bool pending;
    entryview header;
    size_t headernuls; // the NULs its line held, dropped: counted for its entry
    unsigned long long headeroffset, lineoffset; // where that header and the "@" quality line begin
    // A quality line that begins with "@", read whole: it may prove to be
    // the next header.
    textbuffer line;
    // The record's quality: its characters as read, then those of the
    // residues kept.
    textbuffer quality;
    // The characters of the sequence left out, as runs (first, count),
    // while the body is not full: the quality bytes that go with them.
    size_t *runs;
    size_t nruns, runroom;
};

static void endfastqstate(void *own)
{
    fastqstate *state = static_cast<fastqstate *>(own);
    free(state->line.bytes);
    free(state->quality.bytes);
    free(state->runs);
}

// Notes that the character at of the sequence was left out. Returns false
// when memory is short.
static bool leftout(fastqstate *state, size_t at)
{
    if (state->nruns > 0) {
        size_t *last = state->runs + 2 * (state->nruns - 1);
        if (last[0] + last[1] == at) {
            last[1] += 1;
            return true;
        }
    }
    if (state->nruns == state->runroom) {
        const size_t room = state->runroom == 0 ? 16 : 2 * state->runroom;
        size_t *runs = static_cast<size_t *>(realloc(state->runs, 2 * room * sizeof *runs));
        if (runs == nullptr)
            return false;
        state->runs = runs;
        state->runroom = room;
    }
    state->runs[2 * state->nruns] = at;
    state->runs[2 * state->nruns + 1] = 1;
    state->nruns += 1;
    return true;
}

// Takes back the last character noted as left out (a CR that proved to
// end its line, which is no character).
static void takebackleftout(fastqstate *state, size_t at)
{
    if (state->nruns == 0)
        return;
    size_t *last = state->runs + 2 * (state->nruns - 1);
    if (last[0] + last[1] != at + 1)
        return;
    if (--last[1] == 0)
        state->nruns -= 1;
}

// How many characters of the sequence were noted as left out.
static size_t leftoutcount(const fastqstate *state)
{
    size_t count = 0;
    for (size_t i = 0; i < state->nruns; ++i)
        count += state->runs[2 * i + 1];
    return count;
}

// peekbyte without a call while bytes are in hand.
static inline int nextbyte(QVsource *in)
{
    return in->next < in->end ? static_cast<unsigned char>(*in->next) : peekbyte(in);
}

// Takes a line that holds only white space, its line feed included (one
// more in *linefeeds). Returns false at its first other byte, which is
// left in the source.
static bool skipblankline(QVsource *in, unsigned long *linefeeds)
{
    for (int c; (c = peekbyte(in)) >= 0;) {
        if (!iswhite(c))
            return false;
        ++in->next;
        if (c == '\n') {
            *linefeeds += 1;
            break;
        }
    }
    return true;
}

// Reads the next header line, after the blank lines before it, into
// view. Any other line where a record should begin is foreign,
// and so is every line up to the next header that is not blank: the
// reader tells them. Returns FORMAT_ENTRY when a header follows, else what
// became of the read.
static formatoutcome readfastqheader(QVreader *reader, entryview *view, formatread *result)
{
    QVsource *in = reader->source;
    unsigned long *linefeeds = &result->linefeedsbefore;
    result->content = SPAN_BLANK;
    for (int c; (c = nextbyte(in)) != '@' && c >= 0;) {
        if (skipblankline(in, linefeeds))
            continue;
        // The whole line, even where a "@" follows the white space taken.
        foreignline(currentline(in), result);
        *linefeeds += skipline(in);
    }
    textbuffer *header = &reader->idbuffer;
    if (!readyforread(reader, header, headerroom(reader), 1))
        return FORMAT_FAILED;
    lineread line;
    if (!findheader(in, '@', header, &line, linefeeds, nullptr, &result->offset))
        return line.end == READ_FAILED ? FORMAT_FAILED : FORMAT_END;
    // The view comes empty from readentry.
    splitheader(reader, view, &line);
    return FORMAT_ENTRY;
}

// A sequence as its lines are packed: the kept bytes in body behind the
// first p (its leading blank among them), up to the body's capacity; what
// follows a full body is only looked at, for anything kept.
struct sequencepacking {
    const bodyreading *reading;
    textbuffer *body;
    size_t p;
    size_t lost; // bytes left out that are not white space, up to the cut
    bool full;
    bool more; // something kept followed the full body: it was cut
    fastqstate *quality; // where the characters left out are noted, or null (qualities skipped)
    size_t at;           // the sequence's characters so far
    QVreader *reader;    // whose failure a note that cannot grow is
};

// Notes the characters of a piece that packing left out, while the body
// is not full (after that the quality is cut with the body).
static bool noteleftout(sequencepacking *s, const char *from, size_t taken)
{
    const bodyclasses *classes = &s->reading->classes;
    for (size_t i = 0; i < taken; ++i)
        if (!(classes->bits[static_cast<unsigned char>(from[i])] & BODY_KEPT) && !leftout(s->quality, s->at + i))
            return false;
    return true;
}

// Returns false when the read must stop (the source failed, or a note
// could not grow). Like readthrough, it stays in line in its callers: a
// record's lines take it, and called out of line it cost FASTQ 2 % more
// instructions.
static inline __attribute__((always_inline)) bool packpiece(QVsource *in, sequencepacking *s, const char *from,
                                                            size_t n)
{
    const size_t at = s->at;
    s->at += n;
    if (!s->full) {
        const size_t before = s->p;
        const size_t taken = packspan(in, s->reading, from, n, s->body, &s->p, &s->lost);
        if (s->quality != nullptr && s->p - before < taken && in->error == 0) {
            s->at = at;
            const bool noted = noteleftout(s, from, taken);
            s->at = at + n;
            if (!noted) {
                formatnomemory(s->reader);
                return false;
            }
        }
        if (taken == n)
            return true;
        if (in->error != 0)
            return false;
        s->full = true;
        from += taken;
        n -= taken;
    }
    const bodyclasses *classes = &s->reading->classes;
    char scratch[256];
    while (!s->more && n > 0) {
        const size_t length = n < sizeof scratch ? n : sizeof scratch;
        size_t stored = 0, dropped = 0;
        size_t through = s->reading->pack(classes, from, length, scratch, &stored, &dropped);
        if (through < length) // a stop byte, here an ordinary one
            stored += classes->bits[static_cast<unsigned char>(from[through++])] & BODY_KEPT;
        s->more = stored > 0;
        from += through;
        n -= through;
    }
    return true;
}

// Quality characters as they are read: kept in buffer (room for cap of
// them and a NUL) up to cap, the rest only counted.
struct qualitytaking {
    textbuffer *buffer;
    size_t cap;
    size_t used;    // characters kept
    size_t counted; // characters read
};

static void takequality(qualitytaking *q, const char *from, size_t n)
{
    q->counted += n;
    n = std::min(n, q->cap - q->used);
    memcpy(q->buffer->bytes + q->used, from, n);
    q->used += n;
}

// Makes buffer hold at least size bytes; it never shrinks, so reads of
// about one length allocate once. Returns false when memory is short.
static bool roomforquality(textbuffer *buffer, size_t size)
{
    if (buffer->size >= size)
        return true;
    const size_t grown = std::max(size, std::max(2 * buffer->size, size_t{256}));
    char *bytes = static_cast<char *>(realloc(buffer->bytes, grown));
    if (bytes == nullptr)
        return false;
    buffer->bytes = bytes;
    buffer->size = grown;
    return true;
}

// Takes the current line, its line feed included, in the pieces the source
// has in hand, packing each into the sequence when packing is not null, or
// keeping its characters as quality when quality is not null. Returns the
// line's characters. *ended: its line feed was read; else the input ended,
// or the read must stop (readstopped says why).
static inline __attribute__((always_inline)) size_t readthrough(QVsource *in, sequencepacking *packing,
                                                               qualitytaking *quality, bool *ended)
{
    size_t characters = 0;
    bool cr = false; // the last byte taken is a CR
    for (;;) {
        if (in->next == in->end && !refillsource(in, 1)) {
            *ended = false;
            return characters;
        }
        const char *from = in->next;
        const size_t n = static_cast<size_t>(in->end - from);
        const char *linefeed = static_cast<const char *>(memchr(from, '\n', n));
        const size_t length = linefeed != nullptr ? static_cast<size_t>(linefeed - from) : n;
        // A CR right before the line feed is no character: it is left
        // out here (it is white space, which no body keeps).
        const size_t characterbytes = linefeed != nullptr && length > 0 && from[length - 1] == '\r' ? length - 1 : length;
        if (packing != nullptr) {
            if (!packpiece(in, packing, from, characterbytes)) {
                *ended = false;
                return characters;
            }
        }
        if (quality != nullptr)
            takequality(quality, from, characterbytes);
        characters += length;
        const bool crsplit = cr && length == 0; // the CR ended the piece before
        if (length > 0)
            cr = from[length - 1] == '\r';
        if (linefeed != nullptr) {
            characters -= cr; // CR LF ends the line
            if (crsplit) {
                // The CR was taken with the piece before, as a character.
                if (packing != nullptr) {
                    packing->at -= 1;
                    if (packing->quality != nullptr)
                        takebackleftout(packing->quality, packing->at);
                }
                if (quality != nullptr) {
                    quality->counted -= 1;
                    quality->used = std::min(quality->used, quality->counted);
                }
            }
            in->next = linefeed + 1;
            *ended = true;
            return characters;
        }
        in->next = in->end;
    }
}

// How the lines of a record added up.
enum recordend {
    RECORD_WHOLE,
    RECORD_CUTOFF,        // the input ended first
    RECORD_FAILED,        // reading failed (the source's error says why)
    RECORD_NO_PLUS,       // a header came before the "+" line; it is next in the source
    RECORD_SHORT_QUALITY, // a line that begins with "@" did not fit the quality: the next header, in the state's line
    RECORD_LONG_QUALITY,  // a quality line went past the sequence's length
};

// Reads the sequence lines, the "+" line and the quality lines of the
// record whose header was read. *sequence and *quality: the characters
// counted of each.
static recordend readrecord(QVreader *reader, fastqstate *state, sequencepacking *packing, size_t *sequence,
                            size_t *quality, qualitytaking *taking, lineread *line)
{
    QVsource *in = reader->source;
    bool ended;
    *sequence = *quality = 0;
    for (;;) {
        const int c = nextbyte(in);
        if (c < 0)
            return readstopped(reader) ? RECORD_FAILED : RECORD_CUTOFF;
        if (c == '+')
            break;
        if (c == '@')
            return RECORD_NO_PLUS;
        *sequence += readthrough(in, packing, nullptr, &ended);
        if (!ended)
            return readstopped(reader) ? RECORD_FAILED : RECORD_CUTOFF;
    }
    // The "+" line, most often "+" alone.
    if (in->end - in->next >= 2 && in->next[1] == '\n') {
        in->next += 2;
    } else {
        readthrough(in, nullptr, nullptr, &ended);
        if (!ended && readstopped(reader))
            return RECORD_FAILED;
    }
    // The quality is kept as far as the residues kept need it: as many
    // characters as those and the ones left out before the body was full.
    qualitytaking *keep = nullptr;
    if (packing->quality != nullptr) {
        const size_t cap = packing->p - 1 + leftoutcount(state);
        if (!roomforquality(&state->quality, cap + 1)) {
            formatnomemory(reader);
            return RECORD_FAILED;
        }
        *taking = {&state->quality, cap, 0, 0};
        keep = taking;
    }
    // The usual record: its quality one line of the sequence's length, in
    // hand with its line feed (and no CR before it), taken in one step.
    const size_t inhand = static_cast<size_t>(in->end - in->next);
    if (*sequence > 0 && inhand > *sequence && in->next[*sequence] == '\n' && in->next[*sequence - 1] != '\r' &&
        memchr(in->next, '\n', *sequence) == nullptr) {
        if (keep != nullptr)
            takequality(keep, in->next, *sequence);
        in->next += *sequence + 1;
        *quality = *sequence;
        return RECORD_WHOLE;
    }
    while (*quality < *sequence) {
        const int c = nextbyte(in);
        if (c < 0)
            return readstopped(reader) ? RECORD_FAILED : RECORD_CUTOFF;
        const size_t wanted = *sequence - *quality;
        size_t characters;
        if (c == '@') {
            // Quality, unless it is too long for the quality still wanted:
            // room for one more character than that tells.
            const size_t room = headerroom(reader);
            if (!readyforread(reader, &state->line, room > wanted ? room : wanted + 1, 1))
                return RECORD_FAILED;
            state->lineoffset = sourceoffset(in);
            readline(in, &state->line, true, line);
            if (line->end == READ_FAILED)
                return RECORD_FAILED;
            if (line->overlong || line->length > wanted)
                return RECORD_SHORT_QUALITY;
            characters = line->length;
            if (keep != nullptr)
                takequality(keep, state->line.bytes, characters);
        } else {
            characters = readthrough(in, nullptr, keep, &ended);
            if (!ended && readstopped(reader))
                return RECORD_FAILED;
        }
        *quality += characters;
        if (characters > wanted)
            return RECORD_LONG_QUALITY;
    }
    return RECORD_WHOLE;
}

// Leaves out of the quality in the state's buffer (used characters) the
// bytes of the characters the sequence left out, and cuts it to the
// residues kept (length); NUL-terminated. Returns its length.
static size_t keptquality(fastqstate *state, size_t used, size_t length)
{
    char *quality = state->quality.bytes;
    size_t to = state->nruns > 0 ? std::min(state->runs[0], used) : used, from = to;
    for (size_t i = 0; i < state->nruns && from < used; ++i) {
        const size_t first = state->runs[2 * i], count = state->runs[2 * i + 1];
        if (first > from) {
            const size_t n = std::min(first, used) - from;
            memmove(quality + to, quality + from, n);
            to += n;
        }
        from = std::max(from, std::min(first + count, used));
    }
    if (from < used) {
        memmove(quality + to, quality + from, used - from);
        to += used - from;
    }
    to = std::min(to, length);
    quality[to] = '\0';
    return to;
}

// Makes the "@" line that cut a record's quality short the next header:
// cut to a header's room, as reading it as one would have, and moved to
// the identifier buffer.
static void takelineasheader(QVreader *reader, fastqstate *state, lineread *line)
{
    const size_t room = headerroom(reader);
    if (line->length > room) {
        line->next = static_cast<unsigned char>(state->line.bytes[room]);
        line->overlong = true;
        line->length = room;
        state->line.bytes[room] = '\0';
    }
    textbuffer *header = &reader->idbuffer;
    std::swap(header->bytes, state->line.bytes);
    std::swap(header->size, state->line.size);
    std::swap(header->capacity, state->line.capacity);
    const size_t before = reader->straybytes;
    clearview(&state->header);
    splitheader(reader, &state->header, line);
    state->headernuls = reader->straybytes - before;
}

// Reads the next record: its header (or the one read ahead), then its
// sequence, "+" and quality lines, the quality counted off. A record lost
// to its own faults is told, and its read ends at the next header: in the
// source, or read ahead as the next record's (result->heldlines). One that
// the end of input cuts off is told and lost.
static void readfastq(QVreader *reader, void *own, entryview *view, formatread *result)
{
    QVsource *in = reader->source;
    fastqstate *state = static_cast<fastqstate *>(own);
    result->outcome = FORMAT_FAILED;
    if (state->pending) {
        // The header read ahead: its NULs were counted in that read.
        state->pending = false;
        result->offset = state->headeroffset;
        if (state->headernuls > 0 && reader->straybytes == 0)
            reader->strayline = 0;
        reader->straybytes += state->headernuls;
        *view = state->header;
    } else {
        // Read straight into the view: the usual record, copied nowhere.
        result->outcome = readfastqheader(reader, view, result);
        if (result->outcome != FORMAT_ENTRY)
            return;
    }
    notecuts(reader, view);
    textbuffer *body = &reader->bodybuffer;
    if (!readyforread(reader, body, reader->maxlength, 2))
        return;
    body->bytes[0] = ' ';
    body->bytes[1] = '\0';
    state->nruns = 0;
    sequencepacking packing = {reader->reading, body, 1, 0, false, false, reader->skipquality ? nullptr : state, 0, reader};
    size_t sequence, quality;
    qualitytaking taking = {};
    lineread line;
    result->outcome = FORMAT_LOST;
    switch (readrecord(reader, state, &packing, &sequence, &quality, &taking, &line)) {
    case RECORD_WHOLE:
        if (packing.more)
            note(reader, QV_BODY_CUT, view->id, "%s Truncated to: %zu", reader->reading->name, body->capacity);
        view->body = body->bytes + 1;
        view->bodylength = packing.p - 1;
        view->bodycut = packing.more;
        view->dropped = packing.lost;
        if (packing.quality != nullptr) {
            view->qual = state->quality.bytes;
            view->quallength = keptquality(state, taking.used, view->bodylength);
        }
        result->outcome = FORMAT_ENTRY;
        break;
    case RECORD_CUTOFF:
        note(reader, QV_ENTRY_CUTOFF, view->id, "Entry cut off by the end of input: %s", view->id);
        result->cutoff = true;
        break;
    case RECORD_FAILED:
        result->outcome = FORMAT_FAILED;
        break;
    case RECORD_NO_PLUS:
        note(reader, QV_MALFORMED, view->id, "FASTQ entry %s lost: no \"+\" line before the next record", view->id);
        break;
    case RECORD_SHORT_QUALITY:
        note(reader, QV_MALFORMED, view->id,
             "FASTQ entry %s lost: sequence length %zu but quality length %zu before the next record", view->id,
             sequence, quality);
        takelineasheader(reader, state, &line);
        state->pending = true;
        state->headeroffset = state->lineoffset;
        result->heldlines = 1;
        break;
    case RECORD_LONG_QUALITY: {
        note(reader, QV_MALFORMED, view->id, "FASTQ entry %s lost: sequence length %zu but quality length %zu",
             view->id, sequence, quality);
        // The rest of the record, up to the next header.
        unsigned long skipped = 0;
        if (!seekheader(in, '@', &skipped)) {
            if (readstopped(reader))
                result->outcome = FORMAT_FAILED;
            result->cutoff = true; // no record follows
        }
        break;
    }
    }
}

static constexpr QVformatrules makefastqrules()
{
    QVformatrules rules = {};
    rules.headermark = '@';
    rules.cutwhenstored = true;
    rules.label = "FASTQ";
    rules.read = readfastq;
    rules.statesize = sizeof(fastqstate);
    rules.endstate = endfastqstate;
    return rules;
}

const QVformatrules fastqrules = makefastqrules();
