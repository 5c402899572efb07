// GenBank and GenPept flat files: records from a LOCUS line to a "//" line.
// The identifier is the VERSION accession.version, else the first
// ACCESSION, else the LOCUS name; the title is the DEFINITION, its lines
// joined by one blank; the body is the residues of the ORIGIN section, in
// their case. The position numbers and blanks of the sequence lines are
// layout: they are neither kept nor counted as dropped. The type code is
// the molecule the LOCUS line names: P1 for a protein ("aa"), F1 for a
// protein whose DEFINITION says it is a fragment, DL or DC for linear or
// circular DNA, RL or RC for any RNA (linear where no topology is named).
//
// A record is read whole by its header reader, its residues packed
// straight into the body buffer, and the header lines it does not use
// (FEATURES and the rest) skipped without being stored: memory follows the
// longest sequence, not the file. Reading the record whole lets a record
// the reader cannot use be told, counted as lost and passed over while
// the next one is still read: a record without ORIGIN (a CONTIG or master
// record), one that the next LOCUS line cuts off before its "//", one
// whose LOCUS line is missing. A record that the end of input cuts off is
// lost. Lines before a LOCUS line that belong to no record (a release
// file's header, blank lines) are looked past.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "seqio/read/reader.h"
#include "seqio/source/source.h"

#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
#include <emmintrin.h>
#endif

namespace {

// What the reader keeps between entries: the buffer of the header lines
// it looks at, and whether that buffer holds the next record's LOCUS line,
// read while the last record was found lost.
struct genbankstate {
    textbuffer line;
    size_t locuslength; // of the LOCUS line in the line buffer, when one is there
    unsigned long long lineoffset, locusoffset; // where the line in the buffer and the LOCUS line begin (sourceoffset)
    bool locus;
    bool begun;              // a record was read: lines between records are blank ones only
    bool tail;               // a line that ended the last record's sequence was read: the lines up to its "//" follow
    unsigned long tailline;  // where that line stands
};

// What a record's header lines gave so far.
struct recordhead {
    size_t idlength;
    int idrank; // where the identifier came from: 0 none, 1 LOCUS, 2 ACCESSION, 3 VERSION
    bool idcut;
    size_t titlelength;
    bool titlecut;
    bool protein;  // the LOCUS line says the entry is a protein
    bool fragment; // and the DEFINITION calls it a fragment
    bool declared; // the LOCUS line gives the sequence's length
    size_t length; // which is this
};

// How reading a record ended.
enum recordend {
    RECORD_READ,        // up to its "//"
    RECORD_TAIL,        // up to a line that is no sequence line, in the line buffer: its lines up to the "//" follow
    RECORD_LOST,        // told and counted as lost; the next record is looked for
    RECORD_NEXT_LOCUS,  // lost too, and the line buffer holds the next record's LOCUS line
    RECORD_INPUT_ENDED, // the end of input cut it off
    RECORD_FAILED,      // reading failed (the source's error says why)
};

void endgenbankstate(void *state)
{
    free(static_cast<genbankstate *>(state)->line.bytes);
}

bool blankortab(int c)
{
    return c == ' ' || c == '\t';
}

// Whether the n characters of a line begin with keyword as a word of its
// own.
bool iskeyword(const char *line, size_t n, const char *keyword)
{
    const size_t k = strlen(keyword);
    return n >= k && memcmp(line, keyword, k) == 0 && (n == k || blankortab(line[k]));
}

bool isrecordend(const char *line, size_t n)
{
    return n >= 2 && line[0] == '/' && line[1] == '/';
}

// Whether c ends a word: white space, or a NUL, which no identifier
// holds.
bool separates(char c)
{
    return iswhite(static_cast<unsigned char>(c)) || c == '\0';
}

// The next word of the n characters of a line from *at, what separates
// words looked past; *at moves behind it. Returns its length, 0 when none
// is left.
size_t nextword(const char *line, size_t n, size_t *at, const char **word)
{
    size_t i = *at;
    while (i < n && separates(line[i]))
        ++i;
    *word = line + i;
    const size_t start = i;
    while (i < n && !separates(line[i]))
        ++i;
    *at = i;
    return i - start;
}

// Whether the n characters at a are those at b, letters compared without
// case (b is lower case).
bool samenocase(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if ((isletter(static_cast<unsigned char>(a[i])) ? a[i] | 0x20 : a[i]) != b[i])
            return false;
    return true;
}

// Whether word is text of n characters (text in lower case), letters
// compared without case.
bool sameword(const char *word, size_t n, const char *text)
{
    return strlen(text) == n && samenocase(word, text, n);
}

// Whether the n characters at text hold word (in lower case), letters
// compared without case.
bool holds(const char *text, size_t n, const char *word)
{
    const size_t k = strlen(word);
    for (size_t i = 0; i + k <= n; ++i)
        if (samenocase(text + i, word, k))
            return true;
    return false;
}

// Puts n characters behind the first *length of buffer, as many as its
// capacity lets (the NUL included), and terminates it. Returns false when
// memory is short (the reader's failure); sets *cut when characters were
// left out.
bool puttext(QVreader *reader, textbuffer *buffer, size_t *length, const char *text, size_t n, bool *cut)
{
    const size_t room = buffer->capacity - 1 - *length;
    if (n > room) {
        n = room;
        *cut = true;
    }
    while (buffer->size < *length + n + 1)
        if (!growbuffer(buffer)) {
            formatnomemory(reader);
            return false;
        }
    memcpy(buffer->bytes + *length, text, n);
    *length += n;
    buffer->bytes[*length] = '\0';
    return true;
}

// Makes the first word of a keyword line (behind the keyword) the
// identifier, unless one of a higher rank was found. An empty word is
// none.
bool takeidentifier(QVreader *reader, recordhead *head, const char *line, size_t n, size_t at, int rank)
{
    const char *word;
    const size_t length = nextword(line, n, &at, &word);
    if (length == 0 || rank < head->idrank)
        return true;
    head->idrank = rank;
    head->idlength = 0;
    head->idcut = false;
    return puttext(reader, &reader->idbuffer, &head->idlength, word, length, &head->idcut);
}

// Puts a DEFINITION line's text (from at) behind the title, one blank
// between lines; blanks around it do not count.
bool taketitle(QVreader *reader, recordhead *head, const char *line, size_t n, size_t at)
{
    while (at < n && blankortab(line[at]))
        ++at;
    while (n > at && blankortab(line[n - 1]))
        --n;
    if (n == at)
        return true;
    head->fragment = head->fragment || (head->protein && namesfragment(line + at, n - at));
    textbuffer *title = &reader->titlebuffer;
    return (head->titlelength == 0 || puttext(reader, title, &head->titlelength, " ", 1, &head->titlecut)) &&
           puttext(reader, title, &head->titlelength, line + at, n - at, &head->titlecut);
}

// The line feed at or after q, before end; null when there is none.
const char *nextlinefeed(const char *q, const char *end)
{
    return static_cast<const char *>(memchr(q, '\n', static_cast<size_t>(end - q)));
}

// Skips lines for as long as they begin with a blank or a tab (a FEATURES
// table, the continuation lines of other keywords), many at a time. Stops
// at the start of a line that does not, or at the end of input.
void skipindented(QVsource *in)
{
    bool linestart = true;
    while (in->next < in->end || refillsource(in, 1)) {
        const char *q = in->next;
        const char *const end = in->end;
        while (q < end) {
            if (linestart && !blankortab(*q)) {
                in->next = q;
                return;
            }
            const char *linefeed = nextlinefeed(q, end);
            if (linefeed == nullptr) {
                q = end;
                linestart = false;
                break;
            }
            q = linefeed + 1;
            linestart = true;
        }
        in->next = q;
    }
}

// Reads a whole line into the line buffer. Returns false when reading
// failed; a last line that the end of input cuts off is read too.
bool readwholeline(QVsource *in, genbankstate *state, lineread *line)
{
    state->lineoffset = sourceoffset(in);
    readline(in, &state->line, true, line);
    return line->end != READ_FAILED;
}

// Whether a header line that begins with c may be one the reader uses
// (LOCUS, DEFINITION, ACCESSION, VERSION, ORIGIN or "//"): only those are
// read; the others are skipped unread.
bool maybeused(int c)
{
    return c == 'L' || c == 'D' || c == 'A' || c == 'V' || c == 'O' || c == '/';
}

// Tells that the LOCUS line of n characters now in the line buffer cuts
// off the record being read before its "//": that record is lost, and the
// line starts the next one.
recordend cutbylocus(QVreader *reader, genbankstate *state, size_t n)
{
    note(reader, QV_MALFORMED, reader->idbuffer.bytes, "Entry cut off by the next LOCUS line: %s",
         reader->idbuffer.bytes);
    state->locuslength = n;
    state->locusoffset = state->lineoffset;
    return RECORD_NEXT_LOCUS;
}

// How the input stood when a record could not be read on.
recordend stopped(const QVreader *reader)
{
    return readstopped(reader) ? RECORD_FAILED : RECORD_INPUT_ENDED;
}

// Looks past the lines before the next LOCUS line and reads that line into
// the line buffer (result->linefeedsbefore: the lines before it, or
// result->line: where it stands in the input). Returns
// FORMAT_ENTRY when one was found; FORMAT_END at the end of input, or
// FORMAT_FAILED. Before the first record any text may stand (a release
// file's header) but a line that marks another format's record; between
// records only blank lines: others are foreign, told by the reader. Lines
// there that belong to a record (ACCESSION, VERSION, DEFINITION, ORIGIN or
// "//") show a record whose LOCUS line is missing: FORMAT_LOST, told, named
// by its ACCESSION or VERSION where it has one, the LOCUS line that ends it
// (if one does) read for the next call.
formatoutcome findlocus(QVreader *reader, genbankstate *state, entryview *view, formatread *result)
{
    QVsource *in = reader->source;
    recordhead orphan = {};
    bool inrecord = false;
    auto tellorphan = [&] {
        if (orphan.idrank > 0) {
            note(reader, QV_MALFORMED, reader->idbuffer.bytes, "Entry without a LOCUS line: %s", reader->idbuffer.bytes);
            view->id = reader->idbuffer.bytes;
        } else {
            note(reader, QV_MALFORMED, nullptr, "Entry without a LOCUS line");
        }
        // The lines before it are the lost record's.
        result->content = SPAN_ALLOWED;
        result->foreignfirst = result->foreignlast = 0;
        state->begun = true;
        return FORMAT_LOST;
    };
    // Whether the line at the source's next byte is foreign where it
    // stands, before the first record.
    auto markedforeign = [&] {
        const entryformat marked = linemarks(in);
        return marked != AUTO_ENTRIES && marked != GENBANK_ENTRIES;
    };
    // The lines skipped before the one in hand, one by one (else a run of
    // indented lines was skipped, and the LOCUS line's place is asked for):
    // the reader then need not count the lines of a record that follows
    // the last one's "//" right away.
    unsigned long skipped = 0;
    bool inturn = true;
    for (int c; (c = peekbyte(in)) >= 0;) {
        if (!maybeused(c)) {
            if (state->begun) {
                bool nonblank = false;
                const unsigned long at = currentline(in);
                skipwholeline(in, &nonblank);
                if (nonblank && !inrecord)
                    foreignline(at, result);
                ++skipped;
            } else if (blankortab(c)) {
                skipindented(in);
                inturn = false;
            } else {
                if (markedforeign())
                    foreignline(currentline(in), result);
                skipline(in);
                ++skipped;
            }
            continue;
        }
        const bool foreign = !state->begun && markedforeign();
        lineread line;
        if (!readwholeline(in, state, &line))
            return FORMAT_FAILED;
        // Where the line read stands, asked for only where it is told.
        const auto at = [&] { return currentline(in) - (line.end == ENDED ? 1 : 0); };
        const char *text = state->line.bytes;
        const size_t n = line.length;
        if (iskeyword(text, n, "LOCUS")) {
            state->locuslength = n;
            state->locusoffset = state->lineoffset;
            if (inrecord) {
                // The lost record begins with the call; the LOCUS line
                // is the next call's.
                state->locus = true;
                return tellorphan();
            }
            if (inturn)
                result->linefeedsbefore = skipped;
            else
                result->line = at();
            return FORMAT_ENTRY;
        }
        if (isrecordend(text, n))
            return tellorphan();
        const bool accession = iskeyword(text, n, "ACCESSION"), version = iskeyword(text, n, "VERSION");
        if (accession || version || iskeyword(text, n, "DEFINITION") || iskeyword(text, n, "ORIGIN"))
            inrecord = true;
        else if ((state->begun || foreign) && !inrecord)
            foreignline(at(), result);
        ++skipped;
        if ((accession || version) && !takeidentifier(reader, &orphan, text, n, version ? 7 : 9, version ? 3 : 2))
            return FORMAT_FAILED;
    }
    if (readstopped(reader))
        return FORMAT_FAILED;
    return inrecord ? tellorphan() : FORMAT_END;
}

// The lines after one that ended a record's sequence, up to the record's
// "//" (taken) or the next LOCUS line (read for the next call) or the end
// of input: foreign, from that line to the "//", or to the last that is
// not blank.
void skiptail(QVreader *reader, genbankstate *state, formatread *result)
{
    QVsource *in = reader->source;
    result->outcome = FORMAT_SKIPPED;
    foreignline(state->tailline, result);
    for (int c; (c = peekbyte(in)) >= 0;) {
        const unsigned long at = currentline(in);
        if (blankortab(c) || c == '\n' || c == '\r') {
            bool nonblank = false;
            skipwholeline(in, &nonblank);
            if (nonblank)
                foreignline(at, result);
            continue;
        }
        lineread line;
        if (!readwholeline(in, state, &line)) {
            result->outcome = FORMAT_FAILED;
            return;
        }
        if (isrecordend(state->line.bytes, line.length)) {
            foreignline(at, result); // the rest of the record is lost up to here
            return;
        }
        if (iskeyword(state->line.bytes, line.length, "LOCUS")) {
            state->locuslength = line.length;
            state->locusoffset = state->lineoffset;
            state->locus = true;
            result->heldlines = 1;
            return;
        }
        foreignline(at, result);
    }
    if (readstopped(reader))
        result->outcome = FORMAT_FAILED;
}

// Whether the n characters at word are digits only.
bool isnumber(const char *word, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (word[i] < '0' || word[i] > '9')
            return false;
    return n > 0;
}

// The type code of the molecule a LOCUS line names (its n characters):
// "P1" for a protein, the nucleic acid and its topology otherwise, or ""
// when the line names neither a unit nor a molecule. *declared: whether
// the line declares the sequence's length, the number right before its
// "bp" or "aa", which *length is then.
void moleculetype(const char *line, size_t n, char *type, bool *declared, size_t *length)
{
    bool protein = false, bases = false, rna = false, dna = false, circular = false;
    const char *word;
    size_t at = 5;
    nextword(line, n, &at, &word); // the name
    const char *last = nullptr; // the word before, perhaps the length
    size_t lastlength = 0;
    bool lengthread = false; // the first unit after a number was looked at
    *declared = false;
    for (size_t wordlength; (wordlength = nextword(line, n, &at, &word)) > 0;) {
        const bool aa = sameword(word, wordlength, "aa"), bp = !aa && sameword(word, wordlength, "bp");
        if (aa)
            protein = true;
        else if (bp)
            bases = true;
        else if (sameword(word, wordlength, "circular"))
            circular = true;
        else if (holds(word, wordlength, "rna"))
            rna = true;
        else if (holds(word, wordlength, "dna"))
            dna = true;
        if ((aa || bp) && !lengthread && last != nullptr && isnumber(last, lastlength)) {
            lengthread = true;
            size_t value = 0;
            bool fits = true;
            for (size_t i = 0; i < lastlength && fits; ++i) {
                fits = value <= (SIZE_MAX - 9) / 10;
                value = value * 10 + static_cast<size_t>(last[i] - '0');
            }
            *declared = fits;
            *length = value;
        }
        last = word;
        lastlength = wordlength;
    }
    if (protein) {
        memcpy(type, "P1", 3);
    } else if (bases || rna || dna) {
        type[0] = rna ? 'R' : 'D';
        type[1] = circular ? 'C' : 'L';
        type[2] = '\0';
    } else {
        type[0] = '\0';
    }
}

// Packs the residues among n bytes of a sequence line behind the first *p
// of the body. Once the body is full, only looks whether a residue is
// left out (*cut). Returns false when memory is short.
bool packresidues(QVsource *in, const bodyreading *reading, textbuffer *body, const char *from, size_t n, size_t *p,
                  size_t *dropped, bool *full, bool *cut)
{
    if (*cut)
        return true;
    if (!*full) {
        const size_t taken = packspan(in, reading, from, n, body, p, dropped);
        if (taken == n)
            return true;
        if (in->error != 0)
            return false;
        *full = true;
        from += taken;
        n -= taken;
    }
    const unsigned char *bits = reading->classes.bits;
    for (size_t i = 0; i < n && !*cut; ++i)
        *cut = (bits[static_cast<unsigned char>(from[i])] & BODY_KEPT) != 0;
    return true;
}

// Whether a byte is part of a sequence line's position number or of the
// blanks around it.
bool isnumbering(char c)
{
    return c == ' ' || c == '\t' || (c >= '0' && c <= '9');
}

#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
// The bits set in the low 16 of bits, counted in pairs, fours, eights
// and sixteen (a call of the compiler's own costs more where the target
// lacks an instruction for it).
size_t countbits(unsigned bits)
{
    bits -= (bits >> 1) & 0x5555u;
    bits = (bits & 0x3333u) + ((bits >> 2) & 0x3333u);
    bits = (bits + (bits >> 4)) & 0x0f0fu;
    return (bits + (bits >> 8)) & 0x1fu;
}
#endif

// Skips the position number and the blanks around it that begin a
// sequence line (the line feed ends them at the latest), adding its digits
// to *digits. Returns where the residues begin.
inline const char *skipnumbering(const char *q, const char *end, size_t *digits)
{
#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
    // The usual number and blanks fit in the first 16 bytes.
    if (end - q >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        const __m128i fromzero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        const __m128i isdigit = _mm_cmpeq_epi8(_mm_min_epu8(fromzero, _mm_set1_epi8(9)), fromzero);
        const __m128i isblank =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
        const unsigned digitbits = static_cast<unsigned>(_mm_movemask_epi8(isdigit));
        const unsigned numbering = digitbits | static_cast<unsigned>(_mm_movemask_epi8(isblank));
        const unsigned length = static_cast<unsigned>(__builtin_ctz(~numbering)); // 16 at most
        *digits += countbits(digitbits & ((1u << length) - 1));
        q += length;
        if (length < 16)
            return q;
    }
#endif
    for (; q < end && isnumbering(*q); ++q)
        *digits += *q >= '0' && *q <= '9';
    return q;
}

// Whether a sequence line that begins with c is no numbered line, to be
// read whole first: perhaps the "//" or the next LOCUS line.
bool notnumbered(char c)
{
    return c == '/' || isletter(static_cast<unsigned char>(c));
}

// The run of whole numbered lines in hand from the source's next byte, up
// to a line that begins with "/" or a letter or one that is not whole in
// hand. Returns where the run ends; *digits counts the digits of its
// position numbers. The lines of a sequence section are of one length
// (76 bytes with blocks of ten residues) but the last: once a line is
// found, up to 64 more are taken as lines of its length when each ends
// where such a line would, and the line feeds of them all, counted at
// once, are one each. That costs less than a search for every line feed.
const char *numberedlines(const QVsource *in, size_t *digits)
{
    const char *q = in->next;
    size_t counted = 0, length = 0;
    while (q < in->end && !notnumbered(*q)) {
        if (length >= 16) {
            const size_t most = std::min<size_t>(64, static_cast<size_t>(in->end - q) / length);
            size_t lines = 0, numberdigits = 0;
            for (const char *line = q; lines < most && line[length - 1] == '\n' && !notnumbered(*line);
                 line += length) {
                skipnumbering(line, in->end, &numberdigits);
                ++lines;
            }
            if (lines > 0 && countlinefeeds(q, lines * length) == lines) {
                counted += numberdigits;
                q += lines * length;
                continue;
            }
        }
        size_t numberdigits = 0;
        const char *linefeed = nextlinefeed(skipnumbering(q, in->end, &numberdigits), in->end);
        if (linefeed == nullptr)
            break;
        counted += numberdigits;
        length = static_cast<size_t>(linefeed + 1 - q);
        q = linefeed + 1;
    }
    *digits = counted;
    return q;
}

// Reads the sequence lines of the ORIGIN section into the body, up to the
// record's "//" line, or up to a line that begins with a letter or "/"
// and is neither the "//" nor a LOCUS line: no sequence line, it ends the
// sequence (RECORD_TAIL). The whole numbered lines in hand (the usual kind)
// are packed at once where they stand in the source, their position
// numbers then taken back out of the dropped count, as long as the body
// has room for all of them and digits are not kept. Other numbered lines
// are read where they stand one at a time; a line that begins with
// anything else is read whole first, being perhaps the "//" or the next
// LOCUS line.
recordend readsequence(QVreader *reader, genbankstate *state, entryview *view)
{
    const bodyreading *reading = reader->reading;
    QVsource *in = reader->source;
    textbuffer *body = &reader->bodybuffer;
    body->bytes[0] = ' ';
    body->bytes[1] = '\0';
    size_t p = 1, dropped = 0;
    bool full = false, cut = false;
    const bool digitsdropped = reader->keep != KEEP_NONWHITE;
    for (int c; (c = peekbyte(in)) >= 0;) {
        if (digitsdropped && !full) {
            size_t digits;
            const char *run = numberedlines(in, &digits);
            const size_t n = static_cast<size_t>(run - in->next);
            if (n > 0 && n < body->capacity - p) {
                if (packspan(in, reading, in->next, n, body, &p, &dropped) < n)
                    return RECORD_FAILED; // there was room: memory is short
                dropped -= digits;
                in->next = run;
                continue;
            }
        }
        if (notnumbered(static_cast<char>(c))) {
            lineread line;
            if (!readwholeline(in, state, &line))
                return RECORD_FAILED;
            const char *text = state->line.bytes;
            if (isrecordend(text, line.length)) {
                view->body = body->bytes + 1;
                view->bodylength = p - 1;
                view->bodycut = cut;
                view->dropped = dropped;
                return RECORD_READ;
            }
            if (iskeyword(text, line.length, "LOCUS"))
                return cutbylocus(reader, state, line.length);
            view->body = body->bytes + 1;
            view->bodylength = p - 1;
            view->bodycut = cut;
            view->dropped = dropped;
            state->tailline = currentline(in) - (line.end == ENDED ? 1 : 0);
            return RECORD_TAIL;
        }
        // A numbered line in pieces: its number, perhaps split between
        // refills, then its residues up to the line feed.
        const char *q = in->next;
        for (;;) {
            while (q < in->end && isnumbering(*q))
                ++q;
            if (q < in->end)
                break;
            in->next = q;
            if (!refillsource(in, 1))
                return stopped(reader);
            q = in->next;
        }
        for (;;) {
            const char *linefeed = nextlinefeed(q, in->end);
            const char *stop = linefeed != nullptr ? linefeed : in->end;
            if (!packresidues(in, reading, body, q, static_cast<size_t>(stop - q), &p, &dropped, &full, &cut))
                return RECORD_FAILED;
            if (linefeed != nullptr) {
                in->next = linefeed + 1;
                break;
            }
            in->next = in->end;
            if (!refillsource(in, 1))
                return stopped(reader);
            q = in->next;
        }
    }
    return stopped(reader);
}

// Reads the record whose LOCUS line is in the line buffer: its header
// lines into the identifier and title buffers and the view's type, its
// residues into the body.
recordend readrecord(QVreader *reader, genbankstate *state, entryview *view, recordhead *head)
{
    QVsource *in = reader->source;
    *head = recordhead{};
    reader->idbuffer.bytes[0] = '\0';
    reader->titlebuffer.bytes[0] = '\0';
    // The next line is read over the LOCUS line: what it says is taken now.
    moleculetype(state->line.bytes, state->locuslength, view->type, &head->declared, &head->length);
    head->protein = strcmp(view->type, "P1") == 0;
    if (!takeidentifier(reader, head, state->line.bytes, state->locuslength, 5, 1))
        return RECORD_FAILED;
    bool definition = false; // continuation lines belong to the DEFINITION
    for (int c; (c = peekbyte(in)) >= 0;) {
        if (blankortab(c) && !definition) {
            skipindented(in);
            continue;
        }
        if (!blankortab(c) && !maybeused(c)) {
            definition = false;
            skipline(in);
            continue;
        }
        lineread line;
        if (!readwholeline(in, state, &line))
            return RECORD_FAILED;
        const char *text = state->line.bytes;
        const size_t n = line.length;
        bool ok = true;
        if (blankortab(c)) {
            ok = taketitle(reader, head, text, n, 0);
        } else if ((definition = iskeyword(text, n, "DEFINITION"))) {
            ok = taketitle(reader, head, text, n, 10);
        } else if (iskeyword(text, n, "ACCESSION")) {
            ok = takeidentifier(reader, head, text, n, 9, 2);
        } else if (iskeyword(text, n, "VERSION")) {
            ok = takeidentifier(reader, head, text, n, 7, 3);
        } else if (iskeyword(text, n, "ORIGIN")) {
            if (line.end != ENDED)
                return RECORD_INPUT_ENDED;
            if (head->fragment)
                memcpy(view->type, "F1", 3);
            return readsequence(reader, state, view);
        } else if (iskeyword(text, n, "LOCUS")) {
            return cutbylocus(reader, state, n);
        } else if (isrecordend(text, n)) {
            note(reader, QV_MALFORMED, reader->idbuffer.bytes, "Entry without a sequence (no ORIGIN line): %s",
                 reader->idbuffer.bytes);
            return RECORD_LOST;
        }
        if (!ok)
            return RECORD_FAILED;
    }
    return stopped(reader);
}

// Reads the next record: its LOCUS line (read ahead, or found past the
// lines before it), header lines and residues. A record the reader cannot
// use is told and lost: its read ends at its "//", or at the next LOCUS
// line, read for the next call.
void readgenbank(QVreader *reader, void *own, entryview *view, formatread *result)
{
    genbankstate *state = static_cast<genbankstate *>(own);
    result->outcome = FORMAT_FAILED;
    if (!readyforread(reader, &state->line, QV_NOLIMIT, 1))
        return;
    const size_t idroom = reader->maxid == QV_NOLIMIT ? QV_NOLIMIT : reader->maxid > 0 ? reader->maxid - 1 : 0;
    if (!readyforread(reader, &reader->idbuffer, idroom, 1) ||
        !readyforread(reader, &reader->titlebuffer, reader->maxtitle, 1) ||
        !readyforread(reader, &reader->bodybuffer, reader->maxlength, 2))
        return;
    if (state->tail) {
        state->tail = false;
        skiptail(reader, state, result);
        return;
    }
    if (state->locus) {
        state->locus = false;
    } else {
        result->content = state->begun ? SPAN_BLANK : SPAN_ALLOWED;
        result->outcome = findlocus(reader, state, view, result);
        if (result->outcome != FORMAT_ENTRY) {
            result->heldlines = state->locus ? 1 : 0;
            return;
        }
    }
    state->begun = true;
    result->offset = state->locusoffset;
    recordhead head;
    result->outcome = FORMAT_LOST;
    view->id = reader->idbuffer.bytes; // the record has begun
    const recordend read = readrecord(reader, state, view, &head);
    // Taking the identifier may have moved its buffer.
    view->id = reader->idbuffer.bytes;
    switch (read) {
    case RECORD_READ:
        break;
    case RECORD_TAIL:
        // The line read is the first of the next call's.
        state->tail = true;
        result->heldlines = 1;
        break;
    case RECORD_NEXT_LOCUS:
        state->locus = true;
        result->heldlines = 1;
        return;
    case RECORD_LOST:
        return;
    case RECORD_INPUT_ENDED:
        note(reader, QV_ENTRY_CUTOFF, reader->idbuffer.bytes, "Entry cut off by the end of input: %s",
             reader->idbuffer.bytes);
        result->cutoff = true;
        return;
    case RECORD_FAILED:
        result->outcome = FORMAT_FAILED;
        return;
    }
    // A NUL would cut the identifier or the title short where it is
    // written.
    if (holdsnul(reader->idbuffer.bytes, head.idlength))
        head.idlength = dropnuls(reader, reader->idbuffer.bytes, head.idlength);
    if (holdsnul(reader->titlebuffer.bytes, head.titlelength))
        head.titlelength = dropnuls(reader, reader->titlebuffer.bytes, head.titlelength);
    view->id = reader->idbuffer.bytes;
    view->idlength = head.idlength;
    view->idcut = head.idcut;
    view->title = reader->titlebuffer.bytes;
    view->titlelength = head.titlelength;
    view->titlecut = head.titlecut;
    notecuts(reader, view);
    if (view->bodycut)
        note(reader, QV_BODY_CUT, view->id, "%s Truncated to: %zu", reader->reading->name,
             reader->bodybuffer.capacity);
    else if (head.declared && view->bodylength != head.length)
        notelength(reader, view, head.length);
    result->outcome = FORMAT_ENTRY;
}

constexpr QVformatrules makegenbankrules()
{
    QVformatrules rules = {};
    rules.label = "GenBank";
    rules.read = readgenbank;
    rules.statesize = sizeof(genbankstate);
    rules.endstate = endgenbankstate;
    return rules;
}

} // namespace

const QVformatrules genbankrules = makegenbankrules();
