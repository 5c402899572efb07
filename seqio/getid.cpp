// The identifier rule, the header search and getid.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
#include <emmintrin.h>
#endif

#include "seqio/reader.h"
#include "seqio/seqio.h"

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

size_t cleanidentifier(char *line, size_t length, size_t size)
{
    size_t end = length, start = 0, blank = SIZE_MAX;
    bool found = false; // start is known
#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
    // Identifier lines are short: where one ends (its length, or a NUL in
    // it), its first ";" and ">" and its blanks, as masks of its first 64
    // bytes where the buffer holds them, cost less than a search call each.
    if (length <= 64 && size >= (length + 15) / 16 * 16) {
        uint64_t nuls = 0, semicolons = 0, marks = 0, blanks = 0;
        for (size_t at = 0; at < length; at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + at));
            nuls |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) << at;
            semicolons |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')))) << at;
            marks |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')))) << at;
            blanks |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')))) << at;
        }
        const uint64_t line_bits = length == 64 ? ~0ull : (1ull << length) - 1;
        nuls &= line_bits;
        if (nuls != 0)
            end = static_cast<size_t>(__builtin_ctzll(nuls));
        const uint64_t before_end = end == 64 ? ~0ull : (1ull << end) - 1;
        semicolons &= before_end;
        marks &= before_end;
        if (semicolons != 0)
            start = static_cast<size_t>(__builtin_ctzll(semicolons)) + 1;
        else if (marks != 0)
            start = static_cast<size_t>(__builtin_ctzll(marks)) + 1;
        blanks &= before_end & (start == 64 ? 0 : ~((1ull << start) - 1));
        blank = blanks != 0 ? static_cast<size_t>(__builtin_ctzll(blanks)) : end;
        found = true;
    }
#else
    (void)size;
#endif
    if (!found) {
        const char *nul = static_cast<const char *>(memchr(line, '\0', length));
        end = nul != nullptr ? static_cast<size_t>(nul - line) : length;
        start = identifierstart(line, end);
        const char *space = start < end ? static_cast<const char *>(memchr(line + start, ' ', end - start)) : nullptr;
        blank = space != nullptr ? static_cast<size_t>(space - line) : end;
    }
    const size_t idlength = blank > start ? blank - start : 0;
    memmove(line, line + start, idlength);
    line[idlength] = '\0';
    return idlength + 1;
}

bool findheader(QVsource *in, char mark, textbuffer *buffer, lineread *line)
{
    // Only a line that begins with the mark is a header; others are
    // skipped whole, whatever their length.
    for (;;) {
        const int c = peekbyte(in);
        if (c == static_cast<unsigned char>(mark))
            break;
        if (c < 0 || !skipline(in)) {
            line->end = endofinput(in);
            return false;
        }
    }
    readline(in, buffer, true, line);
    return line->end != READ_FAILED;
}

int getid(FILE *in, char *buffer, int capacity)
{
    // With room for no character a line could not be told from its end.
    if (capacity < 2)
        return 0;
    QVreader *reader = recordreader(in);
    textbuffer fixed = {buffer, static_cast<size_t>(capacity), static_cast<size_t>(capacity), nullptr};
    lineread line;
    int length = 0;
    if (findheader(reader->source, '>', &fixed, &line)) {
        const bool cut = identifiercut(buffer, &line);
        length = static_cast<int>(cleanidentifier(buffer, line.length, fixed.size));
        if (cut)
            reportidcut(reader, buffer);
    }
    detachrecordreader(reader);
    return length;
}
