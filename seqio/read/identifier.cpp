// The identifier rule and the header search.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
#include <emmintrin.h>
#endif

#include "seqio/read/reader.h"

// Whether cleaning the stored part of an over-long identifier line cuts
// the identifier short: it runs to the end of what was stored, and the
// line went on with more than a blank or a NUL.
bool identifiercut(const char *line, const lineread *read)
{
    if (!read->overlong || read->next == ' ' || read->next == '\0')
        return false;
    const size_t length = read->length;
    if (strlen(line) != length)
        return false; // a NUL ends the identifier within the line
    const char *start = strchr(line, ';');
    if (start == nullptr)
        start = strchr(line, '>');
    start = start != nullptr ? start + 1 : line;
    return memchr(start, ' ', line + length - start) == nullptr;
}

size_t identifierstart(const char *line, size_t end)
{
    const char *from = static_cast<const char *>(memchr(line, ';', end));
    if (from == nullptr)
        from = static_cast<const char *>(memchr(line, '>', end));
    return from != nullptr ? static_cast<size_t>(from - line) + 1 : 0;
}

#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
// The bytes of a line that matter to the identifier rule, as masks of its
// first 64 bytes: NULs, ";", ">", blanks and line feeds.
struct identifiermasks {
    uint64_t nuls, semicolons, marks, blanks, linefeeds;
};

// The masks of the 16 * blocks bytes at line, every one of which may be
// read; with tolinefeed, of the blocks up to the first that holds a line
// feed.
static inline identifiermasks maskline(const char *line, size_t blocks, bool tolinefeed = false)
{
    identifiermasks masks = {};
    for (size_t at = 0; at < 16 * blocks && !(tolinefeed && masks.linefeeds != 0); at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + at));
        const auto matches = [&](char c) {
            return static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)))) << at;
        };
        masks.nuls |= matches('\0');
        masks.semicolons |= matches(';');
        masks.marks |= matches('>');
        masks.blanks |= matches(' ');
        masks.linefeeds |= matches('\n');
    }
    return masks;
}

// The identifier rule on the masks of a line of length bytes (64 at most):
// sets *start and returns where the identifier ends.
static inline size_t identifierbounds(identifiermasks masks, size_t length, size_t *start)
{
    const uint64_t line_bits = length == 64 ? ~0ull : (1ull << length) - 1;
    const uint64_t nuls = masks.nuls & line_bits;
    const size_t end = nuls != 0 ? static_cast<size_t>(__builtin_ctzll(nuls)) : length;
    const uint64_t before_end = end == 64 ? ~0ull : (1ull << end) - 1;
    const uint64_t semicolons = masks.semicolons & before_end;
    const uint64_t marks = masks.marks & before_end;
    *start = 0;
    if (semicolons != 0)
        *start = static_cast<size_t>(__builtin_ctzll(semicolons)) + 1;
    else if (marks != 0)
        *start = static_cast<size_t>(__builtin_ctzll(marks)) + 1;
    const uint64_t blanks = masks.blanks & before_end & (*start == 64 ? 0 : ~((1ull << *start) - 1));
    return blanks != 0 ? static_cast<size_t>(__builtin_ctzll(blanks)) : end;
}
#endif

size_t cleanidentifier(char *line, size_t length, size_t size)
{
    size_t start = 0, blank = 0;
    bool found = false; // the bounds are known
#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
    // Identifier lines are short: where one ends (its length, or a NUL in
    // it), its first ";" and ">" and its blanks, as masks of its first 64
    // bytes where the buffer holds them, cost less than a search call each.
    if (length <= 64 && size >= (length + 15) / 16 * 16) {
        blank = identifierbounds(maskline(line, (length + 15) / 16), length, &start);
        found = true;
    }
#else
    (void)size;
#endif
    if (!found) {
        const char *nul = static_cast<const char *>(memchr(line, '\0', length));
        const size_t end = nul != nullptr ? static_cast<size_t>(nul - line) : length;
        start = identifierstart(line, end);
        const char *space = start < end ? static_cast<const char *>(memchr(line + start, ' ', end - start)) : nullptr;
        blank = space != nullptr ? static_cast<size_t>(space - line) : end;
    }
    const size_t idlength = blank > start ? blank - start : 0;
    memmove(line, line + start, idlength);
    line[idlength] = '\0';
    return idlength + 1;
}

void copyidentifier(const char *from, const char *end, const identifierline *line, textbuffer *buffer)
{
    const char *id = from + line->idstart;
    char *to = buffer->bytes;
#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
    // An identifier is shorter than 64 bytes: where 64 can be read and
    // stored, four vectors copy it without a call.
    if (end - id >= 64 && buffer->size >= 64) {
        for (size_t at = 0; at < line->idlength; at += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(id + at)));
        to[line->idlength] = '\0';
        return;
    }
#else
    (void)end;
#endif
    memcpy(to, id, line->idlength);
    to[line->idlength] = '\0';
}

bool scanidentifierline(const char *from, const char *end, identifierline *line)
{
#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
    if (end - from < 64)
        return false;
    const identifiermasks masks = maskline(from, 4, true);
    if (masks.linefeeds == 0)
        return false;
    line->linefeed = static_cast<size_t>(__builtin_ctzll(masks.linefeeds));
    line->length = line->linefeed;
    if (line->length > 0 && from[line->length - 1] == '\r')
        --line->length;
    line->nul = (masks.nuls & ((1ull << line->length) - 1)) != 0; // length is below 64
    size_t start;
    const size_t blank = identifierbounds(masks, line->length, &start);
    line->idstart = start;
    line->idlength = blank > start ? blank - start : 0;
    return true;
#else
    (void)from;
    (void)end;
    (void)line;
    return false;
#endif
}

bool foreignbodyline(QVsource *in)
{
    if (in->shortlook || (in->next < in->end && !bodymarkstart(in->next, 1, false)))
        return false;
    for (size_t i = 0; i < bodylinelook; ++i) {
        if (static_cast<size_t>(in->end - in->next) <= i && QVsourcelook(in, i + 1) <= i)
            return false;
        const char c = in->next[i];
        if (c == '\n')
            return false;
        if ((c >= '0' && c <= '9') || c == '@' || c == '#' || c == '!' || (i > 0 && (c == ';' || c == '>'))) {
            if (!bodymarkstart(in->next, i + 1, false))
                return false;
            const entryformat marked = linemarks(in);
            if (marked == AUTO_ENTRIES || marked == FASTA_ENTRIES)
                return false;
            // The line is in hand now that linemarks read it.
            const void *feed = memchr(in->next, '\n', static_cast<size_t>(in->end - in->next));
            const char *end = feed != nullptr ? static_cast<const char *>(feed) : in->end;
            return bodymarkstart(in->next, static_cast<size_t>(end - in->next), true);
        }
    }
    return false;
}

bool seekheaderfar(QVsource *in, char mark, unsigned long *linefeeds, formatread *result, unsigned long long *at)
{
    // The rest of a cut body: its first line was looked at with the body.
    bool looked = result != nullptr && result->bodyrest;
    // Only a line that begins with the mark is a header; others are
    // skipped whole, whatever their length.
    for (;;) {
        const int c = peekbyte(in);
        if (c == static_cast<unsigned char>(mark)) {
            if (at != nullptr)
                *at = sourceoffset(in);
            return true;
        }
        if (c == '\n') {
            // The end of the line a body's end mark stood on: the usual
            // case, not worth a search.
            in->next++;
            *linefeeds += 1;
            continue;
        }
        if (c >= 0 && result != nullptr && result->foreignfirst != 0) {
            // The lines after another format's record began are that
            // record's, up to the last that is not blank.
            const unsigned long line = currentline(in);
            bool nonblank = false;
            const bool fed = skipwholeline(in, &nonblank);
            if (nonblank)
                result->foreignlast = line;
            if (!fed)
                return false;
            *linefeeds += 1;
            continue;
        }
        if (c >= 0 && result != nullptr && !looked &&
            (result->bodyrest && result->content != SPAN_FOREIGN ? foreignbodyline(in) : linemarks(in) != AUTO_ENTRIES))
            foreignline(currentline(in), result);
        looked = false;
        if (c < 0 || !skipline(in))
            return false;
        *linefeeds += 1;
    }
}

void foreignline(unsigned long line, formatread *result)
{
    result->content = SPAN_FOREIGN;
    if (result->foreignfirst == 0)
        result->foreignfirst = line;
    result->foreignlast = line;
}

bool findheader(QVsource *in, char mark, textbuffer *buffer, lineread *line, unsigned long *linefeeds,
                formatread *result, unsigned long long *at)
{
    if (!seekheader(in, mark, linefeeds, result, at)) {
        line->end = endofinput(in);
        return false;
    }
    if (!readshortline(in, buffer, line))
        readline(in, buffer, true, line);
    return line->end != READ_FAILED;
}
