// EMBL and UniProtKB (Swiss-Prot, TrEMBL) flat files: records of lines that
// begin with a two-letter code, each record from an "ID" line to a "//"
// line. The sequence follows the "SQ" line in lines that begin with blanks;
// EMBL ends each of them with the position of its last residue, which is no
// residue and is not counted as dropped. Of the other lines the reader uses
// the ID line (the entry's name; in EMBL also its sequence version, molecule
// and topology), the first AC line that names an accession, an SV line (the
// version in older EMBL releases) and the DE lines; every other line (the
// feature table, the references, ...) is skipped whole.
//
// The identifier is the primary accession, in EMBL followed by "." and the
// sequence version where the record gives one; the ID line's first word
// where no accession is given ("AC   ." or no AC line), followed by the
// version where the ID line gives one, as a modern ID line's first word is
// the primary accession. The title is the text of the DE
// lines joined by one blank. The type code is P1 for a protein, F1 for one
// whose DE lines call it a fragment; in EMBL DL, DC, RL or RC for linear or
// circular DNA or RNA (every kind of RNA), linear where the ID line names no
// topology.
//
// A record counts only with its "//": one that the end of input cuts off is
// lost and told. One that has no SQ line, that holds a line after SQ that is
// not a sequence line, or that the next ID line begins before its "//" is
// told as malformed and lost; reading goes on with the next record. Memory
// stays that of the longest header line used and of the longest body kept.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "seqio/read/reader.h"

namespace {

// A word of the header kept until the identifier is made.
struct keptword {
    textbuffer text;
    size_t length;
};

enum molecule { MOLECULE_NONE, MOLECULE_DNA, MOLECULE_RNA, MOLECULE_PROTEIN };

// What a reader of these formats keeps between the lines of a header, and
// from the header to the body.
struct flatstate {
    textbuffer line;    // the header line in use, read whole
    keptword name;      // the ID line's first word
    keptword accession; // the primary accession, or empty
    keptword version;   // the sequence version (EMBL), or empty
    bool idversion;     // the version is the ID line's: its first word is then the primary accession
    bool declared;      // the ID line (EMBL) or the SQ line gives the sequence's length
    size_t length;      // which is this
    size_t titlelength; // stored in the reader's title buffer
    bool titlecut;      // a DE line did not fit the title
    molecule kind;      // as the ID line names it (EMBL)
    bool circular;      // the ID line names a circular molecule (EMBL)
    bool fragment;      // a DE line calls the entry a fragment
    bool swiss;         // the record is UniProtKB's, else EMBL's
};

// What a line is, told by its first bytes.
enum linekind {
    LINE_NONE, // no line follows: the end of input, or a failure
    LINE_ID,
    LINE_AC,
    LINE_SV,
    LINE_DE,
    LINE_SQ,
    LINE_END,      // "//"
    LINE_SEQUENCE, // begins with white space: a sequence line, or an empty one
    LINE_OTHER,    // any other code or text
};

bool isdigitbyte(char c)
{
    return c >= '0' && c <= '9';
}

// The kind of the next line, looked at without taking anything. A code
// counts when white space or the end of the line or input follows it.
linekind nextline(QVsource *in)
{
    if (in->end - in->next < 3)
        QVsourcelook(in, 3);
    const size_t n = static_cast<size_t>(in->end - in->next);
    if (n == 0)
        return LINE_NONE;
    const char *s = in->next;
    if (iswhite(static_cast<unsigned char>(s[0])))
        return LINE_SEQUENCE;
    if (n < 2)
        return LINE_OTHER;
    if (s[0] == '/' && s[1] == '/')
        return LINE_END;
    if (n > 2 && !iswhite(static_cast<unsigned char>(s[2])))
        return LINE_OTHER;
    static const struct {
        char code[3];
        linekind kind;
    } codes[] = {{"ID", LINE_ID}, {"AC", LINE_AC}, {"SV", LINE_SV}, {"DE", LINE_DE}, {"SQ", LINE_SQ}};
    for (const auto &code : codes)
        if (s[0] == code.code[0] && s[1] == code.code[1])
            return code.kind;
    return LINE_OTHER;
}

bool blankortab(char c)
{
    return c == ' ' || c == '\t';
}

// The text of a line after its code and the blanks that follow it, without
// the white space that ends it.
void linetext(const char *line, size_t length, const char **text, size_t *textlength)
{
    size_t start = length < 2 ? length : 2;
    while (start < length && blankortab(line[start]))
        ++start;
    size_t end = length;
    while (end > start && iswhite(static_cast<unsigned char>(line[end - 1])))
        --end;
    *text = line + start;
    *textlength = end - start;
}

// Keeps n bytes at text as word. Returns false when memory is short (the
// reader's failure).
bool keepword(QVreader *reader, keptword *word, const char *text, size_t n)
{
    if (!readyforread(reader, &word->text, QV_NOLIMIT, 1))
        return false;
    while (word->text.size < n + 1)
        if (!growbuffer(&word->text)) {
            formatnomemory(reader);
            return false;
        }
    if (n > 0)
        memcpy(word->text.bytes, text, n);
    word->text.bytes[n] = '\0';
    word->length = n;
    return true;
}

// The length of the word at text: up to a blank, a tab or a ";".
size_t wordlength(const char *text, size_t length)
{
    size_t n = 0;
    while (n < length && !blankortab(text[n]) && text[n] != ';')
        ++n;
    return n;
}

bool endswith(const char *word, size_t length, const char *mark)
{
    const size_t n = strlen(mark);
    return length >= n && memcmp(word + length - n, mark, n) == 0;
}

// Reads the ID line's fields after the name: the sequence version ("SV 3"),
// the topology and the molecule of an EMBL record. The molecule is the first
// word that names one ("genomic DNA", "mRNA", "protein"); where none does,
// a length in amino acids ("14 AA.") names a protein, and anything else is
// DNA, as EMBL holds nucleotide sequences.
bool readidfields(QVreader *reader, flatstate *state, const char *text, size_t length)
{
    state->kind = MOLECULE_NONE;
    state->circular = false;
    const char *fields = static_cast<const char *>(memchr(text, ';', length));
    const char *end = text + length;
    const char *lastword = nullptr;
    size_t lastlength = 0;
    for (const char *p = fields; p != nullptr && p < end;) {
        // One field: the text up to the next ";".
        const char *stop = static_cast<const char *>(memchr(p + 1, ';', static_cast<size_t>(end - p - 1)));
        const char *fieldend = stop != nullptr ? stop : end;
        const char *q = p + 1;
        while (q < fieldend && blankortab(*q))
            ++q;
        if (fieldend - q > 3 && q[0] == 'S' && q[1] == 'V' && blankortab(q[2]) && state->version.length == 0) {
            const char *version = q + 3;
            while (version < fieldend && blankortab(*version))
                ++version;
            const size_t n = wordlength(version, static_cast<size_t>(fieldend - version));
            if (!keepword(reader, &state->version, version, n))
                return false;
            state->idversion = n > 0;
        }
        while (q < fieldend) {
            const size_t n = wordlength(q, static_cast<size_t>(fieldend - q));
            if (n > 0) {
                if (n == 8 && memcmp(q, "circular", 8) == 0)
                    state->circular = true;
                else if (state->kind == MOLECULE_NONE && endswith(q, n, "RNA"))
                    state->kind = MOLECULE_RNA;
                else if (state->kind == MOLECULE_NONE && endswith(q, n, "DNA"))
                    state->kind = MOLECULE_DNA;
                else if (state->kind == MOLECULE_NONE && n == 7 && memcmp(q, "protein", 7) == 0)
                    state->kind = MOLECULE_PROTEIN;
                lastword = q;
                lastlength = n;
            }
            q += n;
            while (q < fieldend && blankortab(*q))
                ++q;
        }
        p = stop;
    }
    if (state->kind == MOLECULE_NONE) {
        const bool aminoacids =
            lastword != nullptr && (endswith(lastword, lastlength, "AA.") || endswith(lastword, lastlength, "AA"));
        state->kind = aminoacids ? MOLECULE_PROTEIN : MOLECULE_DNA;
    }
    return true;
}

// Reads a length declared as a number before a word that begins with
// "BP" or "AA" ("1859 BP.", "46 AA;") among the words of text, into the
// state, unless one was declared already.
void readdeclaredlength(flatstate *state, const char *text, size_t length)
{
    const char *number = nullptr;
    size_t numberlength = 0;
    for (size_t at = 0; at < length && !state->declared;) {
        while (at < length && (blankortab(text[at]) || text[at] == ';'))
            ++at;
        const char *word = text + at;
        const size_t n = wordlength(word, length - at);
        if (n == 0)
            break;
        if (number != nullptr && n >= 2 &&
            ((word[0] == 'B' && word[1] == 'P') || (word[0] == 'A' && word[1] == 'A')) &&
            (n == 2 || word[2] == '.')) {
            size_t value = 0;
            for (size_t i = 0; i < numberlength; ++i) {
                if (value > (SIZE_MAX - 9) / 10)
                    return;
                value = value * 10 + static_cast<size_t>(number[i] - '0');
            }
            state->declared = true;
            state->length = value;
            return;
        }
        bool digits = true;
        for (size_t i = 0; i < n && digits; ++i)
            digits = isdigitbyte(word[i]);
        number = digits ? word : nullptr;
        numberlength = n;
        at += n;
    }
}

// Adds a DE line's text to the title, after one blank, as far as the
// title's limit lets it.
bool addtitle(QVreader *reader, flatstate *state, const char *text, size_t length)
{
    if (length == 0)
        return true;
    textbuffer *title = &reader->titlebuffer;
    const size_t room = title->capacity - 1;
    const size_t have = state->titlelength;
    const size_t want = (have > 0 ? 1 : 0) + length;
    const size_t take = want < room - have ? want : room - have;
    while (title->size < have + take + 1)
        if (!growbuffer(title)) {
            formatnomemory(reader);
            return false;
        }
    if (take > 0) {
        char *to = title->bytes + have;
        if (have > 0) {
            *to++ = ' ';
            memcpy(to, text, take - 1);
        } else {
            memcpy(to, text, take);
        }
    }
    state->titlelength = have + take;
    title->bytes[state->titlelength] = '\0';
    state->titlecut = state->titlecut || take < want;
    return true;
}

// Makes the identifier in the reader's identifier buffer, as far as its
// limit lets it, and points the view at it.
bool makeidentifier(QVreader *reader, flatstate *state, entryview *view)
{
    const keptword *first = state->accession.length > 0 ? &state->accession : &state->name;
    const bool versioned =
        !state->swiss && state->version.length > 0 && (first == &state->accession || state->idversion);
    const size_t whole = first->length + (versioned ? 1 + state->version.length : 0);
    textbuffer *id = &reader->idbuffer;
    const size_t n = whole < id->capacity - 1 ? whole : id->capacity - 1;
    while (id->size < n + 1)
        if (!growbuffer(id)) {
            formatnomemory(reader);
            return false;
        }
    char *to = id->bytes;
    const size_t fromfirst = first->length < n ? first->length : n;
    if (fromfirst > 0)
        memcpy(to, first->text.bytes, fromfirst);
    if (versioned && n > first->length) {
        to[first->length] = '.';
        if (n > first->length + 1)
            memcpy(to + first->length + 1, state->version.text.bytes, n - first->length - 1);
    }
    to[n] = '\0';
    view->id = id->bytes;
    view->idcut = n < whole;
    // A NUL would cut the identifier short where it is written.
    view->idlength = holdsnul(to, n) ? dropnuls(reader, to, n) : n;
    return true;
}

void endflatstate(void *own)
{
    flatstate *state = static_cast<flatstate *>(own);
    free(state->line.bytes);
    free(state->name.text.bytes);
    free(state->accession.text.bytes);
    free(state->version.text.bytes);
}

// How reading a record's header ended.
enum headerend {
    HEADER_READ,    // up to its SQ line: the body follows
    HEADER_STOPPED, // the end of input cut the record off (told), or reading failed
    HEADER_LOST,    // the record is malformed (told); the next one, if any, follows
};

// Reads one line whole into the state's line buffer and gives its text.
bool readtext(QVreader *reader, flatstate *state, const char **text, size_t *length)
{
    lineread line;
    readline(reader->source, &state->line, true, &line);
    if (line.end == READ_FAILED)
        return false;
    linetext(state->line.bytes, line.length, text, length);
    return true;
}

// Reads the record whose ID line is next, up to its SQ line.
headerend readrecordheader(QVreader *reader, flatstate *state, entryview *view)
{
    QVsource *in = reader->source;
    const char *text;
    size_t length;
    if (!readtext(reader, state, &text, &length))
        return HEADER_STOPPED;
    if (!keepword(reader, &state->name, text, wordlength(text, length)))
        return HEADER_STOPPED;
    state->accession.length = 0;
    state->version.length = 0;
    state->idversion = false;
    state->declared = false;
    state->titlelength = 0;
    state->titlecut = false;
    state->fragment = false;
    reader->titlebuffer.bytes[0] = '\0';
    if (!state->swiss && !readidfields(reader, state, text, length))
        return HEADER_STOPPED;
    if (!state->swiss)
        readdeclaredlength(state, text, length);
    for (;;) {
        const linekind kind = nextline(in);
        switch (kind) {
        case LINE_NONE:
            if (!readstopped(reader) && makeidentifier(reader, state, view))
                note(reader, QV_ENTRY_CUTOFF, view->id, "Entry cut off by the end of input: %s", view->id);
            return HEADER_STOPPED;
        case LINE_ID:
        case LINE_END:
            if (!makeidentifier(reader, state, view))
                return HEADER_STOPPED;
            if (kind == LINE_ID) {
                note(reader, QV_MALFORMED, view->id, "Entry cut off by the next ID line: %s", view->id);
            } else {
                note(reader, QV_MALFORMED, view->id, "Entry without a sequence (no SQ line): %s", view->id);
                skipline(in);
            }
            return HEADER_LOST;
        case LINE_AC:
            if (state->accession.length > 0) {
                skipline(in);
                break;
            }
            if (!readtext(reader, state, &text, &length))
                return HEADER_STOPPED;
            {
                // "." and "*" name no accession (an entry without one, a
                // submitter's own name).
                const size_t n = wordlength(text, length);
                if (!(n == 1 && (text[0] == '.' || text[0] == '*')) && !keepword(reader, &state->accession, text, n))
                    return HEADER_STOPPED;
            }
            break;
        case LINE_SV:
            if (state->swiss || state->version.length > 0) {
                skipline(in);
                break;
            }
            if (!readtext(reader, state, &text, &length))
                return HEADER_STOPPED;
            {
                // "SV   X56734.1": the version is what follows the last ".".
                const size_t n = wordlength(text, length);
                const char *version = text;
                for (const char *c = text; c < text + n; ++c)
                    if (*c == '.')
                        version = c + 1;
                if (!keepword(reader, &state->version, version, static_cast<size_t>(text + n - version)))
                    return HEADER_STOPPED;
            }
            break;
        case LINE_DE:
            if (!readtext(reader, state, &text, &length) || !addtitle(reader, state, text, length))
                return HEADER_STOPPED;
            state->fragment = state->fragment || namesfragment(text, length);
            break;
        case LINE_SQ:
            if (!readtext(reader, state, &text, &length))
                return HEADER_STOPPED;
            readdeclaredlength(state, text, length);
            if (!makeidentifier(reader, state, view))
                return HEADER_STOPPED;
            view->title = reader->titlebuffer.bytes;
            view->titlelength = holdsnul(view->title, state->titlelength)
                                    ? dropnuls(reader, reader->titlebuffer.bytes, state->titlelength)
                                    : state->titlelength;
            view->titlecut = state->titlecut;
            {
                const char *type = "P1";
                if (state->swiss || state->kind == MOLECULE_PROTEIN)
                    type = state->fragment ? "F1" : "P1";
                else if (state->kind == MOLECULE_RNA)
                    type = state->circular ? "RC" : "RL";
                else
                    type = state->circular ? "DC" : "DL";
                memcpy(view->type, type, 3);
            }
            notecuts(reader, view);
            return HEADER_READ;
        case LINE_SEQUENCE:
        case LINE_OTHER:
            skipline(in);
            break;
        }
    }
}

// Whether any of the n bytes at from is kept; counts the dropped ones
// before it.
bool anykept(const bodyreading *reading, const char *from, size_t n, size_t *lost)
{
    const unsigned char *bits = reading->classes.bits;
    for (size_t i = 0; i < n; ++i) {
        const unsigned b = bits[static_cast<unsigned char>(from[i])];
        if (b & BODY_KEPT)
            return true;
        *lost += (b & BODY_DROPPED) != 0;
    }
    return false;
}

// Skips the rest of a malformed record: up to its "//" (taken) or the next
// ID line (left for the next record). Returns false when the end of input
// came first.
bool skiprecord(QVsource *in)
{
    for (;;) {
        const linekind kind = nextline(in);
        if (kind == LINE_NONE)
            return false;
        if (kind == LINE_ID)
            return true;
        skipline(in);
        if (kind == LINE_END)
            return true;
    }
}

// Reads the sequence lines of the record up to its "//" into the view's
// body, and tells a length other than the record declares. A record that cannot be read whole is told and lost, its read
// ending at its "//" or the next ID line, so that one bad record does not
// end the input; *cutoff: the end of input came first.
formatoutcome readflatbody(QVreader *reader, const flatstate *state, entryview *view, bool *cutoff)
{
    QVsource *in = reader->source;
    const bodyreading *reading = reader->reading;
    textbuffer *buffer = &reader->bodybuffer;
    if (!readyforread(reader, buffer, reader->maxlength, 2))
        return FORMAT_FAILED;
    buffer->bytes[0] = ' ';
    buffer->bytes[1] = '\0';
    size_t p = 1;
    size_t lost = 0;
    bool full = false; // the body reached its limit
    bool cut = false;  // and more residues followed
    bool linestart = true;
    linekind kind = LINE_SEQUENCE;
    for (;;) {
        if (linestart) {
            kind = nextline(in);
            if (kind == LINE_END) {
                skipline(in);
                view->body = buffer->bytes + 1;
                view->bodylength = p - 1;
                view->bodycut = cut;
                view->dropped = lost;
                if (cut)
                    note(reader, QV_BODY_CUT, view->id, "%s Truncated to: %zu", reading->name, buffer->capacity);
                else if (state->declared && view->bodylength != state->length)
                    notelength(reader, view, state->length);
                return FORMAT_ENTRY;
            }
            if (kind == LINE_NONE) {
                if (readstopped(reader))
                    return FORMAT_FAILED;
                note(reader, QV_ENTRY_CUTOFF, view->id, "Entry cut off by the end of input: %s", view->id);
                *cutoff = true;
                return FORMAT_LOST;
            }
            if (kind != LINE_SEQUENCE)
                break;
        }
        // The line, or as much of an over-long one as the source can
        // hold in hand.
        size_t inhand = static_cast<size_t>(in->end - in->next);
        const char *linefeed = static_cast<const char *>(memchr(in->next, '\n', inhand));
        while (linefeed == nullptr && inhand < QV_LOOKAHEAD && QVsourcelook(in, inhand + 1) > inhand) {
            const size_t more = static_cast<size_t>(in->end - in->next);
            linefeed = static_cast<const char *>(memchr(in->next + inhand, '\n', more - inhand));
            inhand = more;
        }
        if (linefeed == nullptr && readstopped(reader))
            return FORMAT_FAILED;
        const char *from = in->next;
        const size_t length = linefeed != nullptr ? static_cast<size_t>(linefeed - from) : inhand;
        // The position at the end of an EMBL line is no residue: the
        // digits and white space that end a line are left out.
        size_t use = length;
        while (use > 0 && (iswhite(static_cast<unsigned char>(from[use - 1])) || isdigitbyte(from[use - 1])))
            --use;
        size_t take = length + (linefeed != nullptr);
        const bool overlong = linefeed == nullptr && inhand >= QV_LOOKAHEAD;
        if (overlong) {
            // Digits at the end of what is in hand may end the line: they
            // wait for the rest of it, unless they are all there is (a
            // run longer than the look-ahead is no position number).
            if (use == 0)
                use = length;
            take = use;
        }
        if (!full) {
            const size_t packed = packspan(in, reading, from, use, buffer, &p, &lost);
            if (packed < use) {
                if (readstopped(reader))
                    return FORMAT_FAILED;
                full = true;
                cut = anykept(reading, from + packed, use - packed, &lost);
            }
        } else if (!cut) {
            cut = anykept(reading, from, use, &lost);
        }
        in->next = from + take;
        // After the last line, cut off by the end of input, the next
        // look finds no line.
        linestart = !overlong;
    }

    // The record cannot be read whole.
    if (kind == LINE_ID) {
        note(reader, QV_MALFORMED, view->id, "Entry cut off by the next ID line: %s", view->id);
    } else {
        note(reader, QV_MALFORMED, view->id, "Entry with a line after SQ that is not a sequence line: %s", view->id);
        *cutoff = !skiprecord(in);
    }
    return readstopped(reader) ? FORMAT_FAILED : FORMAT_LOST;
}

// Reads the next record: the lines before its ID line skipped, its header
// up to SQ, then its sequence.
void readflat(QVreader *reader, flatstate *state, entryview *view, formatread *result, bool swiss)
{
    QVsource *in = reader->source;
    result->outcome = FORMAT_FAILED;
    if (!readyforread(reader, &state->line, QV_NOLIMIT, 1) ||
        !readyforread(reader, &reader->idbuffer, reader->maxid, 1) ||
        !readyforread(reader, &reader->titlebuffer, reader->maxtitle, 1))
        return;
    state->swiss = swiss;
    // Between records only blank lines stand: any other is foreign, which
    // the reader tells.
    result->content = SPAN_BLANK;
    for (linekind kind; (kind = nextline(in)) != LINE_ID;) {
        const unsigned long at = kind == LINE_NONE ? 0 : currentline(in);
        bool foreign = false;
        const bool ended = kind == LINE_NONE || !skipwholeline(in, &foreign);
        if (foreign)
            foreignline(at, result);
        if (ended) {
            result->outcome = readstopped(reader) ? FORMAT_FAILED : FORMAT_END;
            return;
        }
        result->linefeedsbefore += 1;
    }
    result->offset = sourceoffset(in);
    switch (readrecordheader(reader, state, view)) {
    case HEADER_READ:
        result->outcome = readflatbody(reader, state, view, &result->cutoff);
        break;
    case HEADER_LOST:
        result->outcome = FORMAT_LOST;
        break;
    case HEADER_STOPPED:
        result->outcome = readstopped(reader) ? FORMAT_FAILED : FORMAT_LOST;
        result->cutoff = true;
        break;
    }
}

void readembl(QVreader *reader, void *state, entryview *view, formatread *result)
{
    readflat(reader, static_cast<flatstate *>(state), view, result, false);
}

void readswiss(QVreader *reader, void *state, entryview *view, formatread *result)
{
    readflat(reader, static_cast<flatstate *>(state), view, result, true);
}

constexpr QVformatrules makeflatrules(void (*read)(QVreader *, void *, entryview *, formatread *), const char *label)
{
    QVformatrules rules = {};
    rules.label = label;
    rules.read = read;
    rules.statesize = sizeof(flatstate);
    rules.endstate = endflatstate;
    return rules;
}

} // namespace

const QVformatrules emblrules = makeflatrules(readembl, "EMBL");
const QVformatrules swissrules = makeflatrules(readswiss, "Swiss-Prot");
