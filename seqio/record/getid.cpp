// getid: the identifier of the next ">" line.
#include "seqio/read/reader.h"
#include "seqio/record/record.h"
#include "seqio/seqio.h"

int getid(FILE *in, char *buffer, int capacity)
{
    // With room for no character a line could not be told from its end.
    if (capacity < 2)
        return 0;
    QVreader *reader = recordreader(in);
    textbuffer fixed = {buffer, static_cast<size_t>(capacity), static_cast<size_t>(capacity)};
    lineread line;
    int length = 0;
    unsigned long skipped = 0;
    if (findheader(reader->source, '>', &fixed, &line, &skipped)) {
        const bool cut = identifiercut(buffer, &line);
        length = static_cast<int>(cleanidentifier(buffer, line.length, fixed.size));
        if (cut)
            reportidcut(reader, buffer);
    }
    detachrecordreader(reader);
    return length;
}
