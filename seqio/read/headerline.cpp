// Header lines of a first word and a title, as FASTA and FASTQ write them
// (after ">" or "@").
#include <cstring>

#include "seqio/read/reader.h"

size_t headerroom(const QVreader *reader)
{
    const size_t idroom = reader->maxid > 0 ? reader->maxid : 1;
    const size_t titleroom = reader->maxtitle > 0 ? reader->maxtitle : 1;
    return idroom > QV_NOLIMIT - titleroom ? QV_NOLIMIT : idroom + titleroom;
}

void splitheader(QVreader *reader, entryview *view, const lineread *line)
{
    char *text = reader->idbuffer.bytes;
    size_t length = line->length;
    // A NUL would end the identifier or the title where it stands.
    if (line->maynul && holdsnul(text, length))
        length = dropnuls(reader, text, length);
    size_t idstart = 1;
    while (idstart < length && (text[idstart] == ' ' || text[idstart] == '\t'))
        ++idstart;
    // The line is NUL-terminated at its length.
    const size_t idend = idstart + strcspn(text + idstart, " \t");
    size_t titlestart = idend;
    while (titlestart < length && (text[titlestart] == ' ' || text[titlestart] == '\t'))
        ++titlestart;
    view->idcut = line->overlong && idend == length && line->next != ' ' && line->next != '\t' && line->next != '\0';
    // The identifier and the title stay where the line was read, each
    // NUL-terminated there (the title after the blanks that end the
    // identifier), the title cut to maxtitle characters.
    size_t titlelength = length - titlestart;
    if (titlelength > reader->maxtitle)
        titlelength = reader->maxtitle;
    view->titlecut = !view->idcut && (line->overlong || titlelength < length - titlestart);
    text[titlestart + titlelength] = '\0';
    text[idend] = '\0';
    view->id = text + idstart;
    view->idlength = idend - idstart;
    view->title = text + titlestart;
    view->titlelength = titlelength;
    view->type[0] = '\0';
}

bool namesfragment(const char *text, size_t length)
{
    static const char word[] = "Fragment";
    const size_t n = sizeof word - 1;
    const auto inword = [](char c) { return isletter(static_cast<unsigned char>(c)) || (c >= '0' && c <= '9'); };
    for (size_t at = 0; at + n <= length; ++at) {
        if (memcmp(text + at, word, n) != 0)
            continue;
        size_t after = at + n;
        if (after < length && text[after] == 's')
            ++after;
        if ((at == 0 || !inword(text[at - 1])) && (after == length || !inword(text[after])))
            return true;
    }
    return false;
}
