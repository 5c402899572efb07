// The identifier search.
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
static bool identifiercut(const char *line, const lineread *read)
{
    if (!read->overlong || read->next == ' ' || read->next == '\0')
        return false;
    const size_t length = static_cast<size_t>(read->length);
    if (strlen(line) != length)
        return false; // a NUL ends the identifier within the line
    const char *start = strchr(line, ';');
    if (start == nullptr)
        start = strchr(line, '>');
    start = start != nullptr ? start + 1 : line;
    return memchr(start, ' ', line + length - start) == nullptr;
}

// idclean of an identifier line of length stored characters, which begins
// with ">", in one pass over the line: the same identifier and stored length
// (what stands after its NUL may differ; nothing reads it).
static int cleanline(char *line, int length, int size)
{
    int end = length, start = 1, blank = -1;
#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
    // Identifier lines are short: where one ends (its length, or a NUL in
    // it), its first ";" and its blanks, as masks of its first 64 bytes
    // where the buffer holds them, cost less than a search call each.
    if (length <= 64 && size >= (length + 15) / 16 * 16) {
        uint64_t nuls = 0, semicolons = 0, blanks = 0;
        for (int at = 0; at < length; at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + at));
            nuls |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) << at;
            semicolons |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')))) << at;
            blanks |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')))) << at;
        }
        const uint64_t line_bits = length == 64 ? ~0ull : (1ull << length) - 1;
        nuls &= line_bits;
        if (nuls != 0)
            end = __builtin_ctzll(nuls);
        const uint64_t before_end = end == 64 ? ~0ull : (1ull << end) - 1;
        semicolons &= before_end;
        if (semicolons != 0)
            start = __builtin_ctzll(semicolons) + 1;
        blanks &= before_end & (start == 64 ? 0 : ~((1ull << start) - 1));
        blank = blanks != 0 ? __builtin_ctzll(blanks) : end;
    }
#else
    (void)size;
#endif
    if (blank < 0) {
        const char *nul = static_cast<const char *>(memchr(line, '\0', static_cast<size_t>(length)));
        end = nul != nullptr ? static_cast<int>(nul - line) : length;
        const char *semicolon = static_cast<const char *>(memchr(line, ';', static_cast<size_t>(end)));
        start = semicolon != nullptr ? static_cast<int>(semicolon - line) + 1 : 1;
        const char *space = start < end ? static_cast<const char *>(memchr(line + start, ' ', static_cast<size_t>(end - start))) : nullptr;
        blank = space != nullptr ? static_cast<int>(space - line) : end;
    }
    const size_t idlength = blank > start ? static_cast<size_t>(blank - start) : 0;
    memmove(line, line + start, idlength);
    line[idlength] = '\0';
    return static_cast<int>(idlength) + 1;
}

bool findheader(FILE *in, textbuffer *buffer, lineread *line)
{
    // Only a line that begins with ">" is an identifier line; others are
    // skipped whole, whatever their length.
    for (;;) {
        int c = peekbyte(in);
        if (c == '>')
            break;
        if (c == EOF || !skipline(in)) {
            line->end = ferror(in) ? READ_FAILED : INPUT_ENDED;
            return false;
        }
    }
    readline(in, buffer, true, line);
    return line->end != READ_FAILED;
}

int findid(FILE *in, textbuffer *buffer, idread *found)
{
    found->cut = false;
    found->type[0] = '\0';
    lineread line;
    if (!findheader(in, buffer, &line))
        return 0;
    // An identifier line cut off by the end of input still starts an entry,
    // which the caller then finds without a title.
    const bool cut = identifiercut(buffer->bytes, &line);
    const char *text = buffer->bytes;
    if (line.length >= 4 && text[3] == ';' && text[1] != '\0' && text[2] != '\0') {
        found->type[0] = text[1];
        found->type[1] = text[2];
        found->type[2] = '\0';
    }
    int length = cleanline(buffer->bytes, line.length, buffer->size);
    found->cut = cut;
    if (cut)
        fprintf(stderr, "Identifier truncated: %s\n", buffer->bytes);
    return length;
}

int getid(FILE *in, char *buffer, int capacity)
{
    // With room for no character a line could not be told from its end.
    if (capacity < 2)
        return 0;
    textbuffer fixed = {buffer, capacity, capacity, nullptr};
    idread found;
    return findid(in, &fixed, &found);
}
