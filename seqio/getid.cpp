// The identifier search.
#include <cstring>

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
static int cleanline(char *line, int length)
{
    const char *end = static_cast<const char *>(memchr(line, '\0', static_cast<size_t>(length)));
    const size_t n = end != nullptr ? static_cast<size_t>(end - line) : static_cast<size_t>(length);
    const char *semicolon = static_cast<const char *>(memchr(line, ';', n));
    const char *start = semicolon != nullptr ? semicolon + 1 : line + 1;
    const size_t rest = n - static_cast<size_t>(start - line);
    const char *blank = static_cast<const char *>(memchr(start, ' ', rest));
    const size_t idlength = blank != nullptr ? static_cast<size_t>(blank - start) : rest;
    memmove(line, start, idlength);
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
    int length = cleanline(buffer->bytes, line.length);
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
