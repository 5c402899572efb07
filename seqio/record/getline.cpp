// The line reader.
#include "seqio/read/reader.h"
#include "seqio/record/record.h"
#include "seqio/seqio.h"

// Reads one line into the caller's fixed buffer through the shared record reader, which is then
// detached; it returns the stored length plus one when readline reports ENDED, else 0.
int getline(FILE *in, char *buffer, int capacity)
{
    if (capacity <= 0)
        return 0;
    QVreader *reader = recordreader(in);
    textbuffer fixed = {buffer, static_cast<size_t>(capacity), static_cast<size_t>(capacity)};
    lineread line;
    readline(reader->source, &fixed, false, &line);
    detachrecordreader(reader);
    return line.end == ENDED ? static_cast<int>(line.length) + 1 : 0;
}
