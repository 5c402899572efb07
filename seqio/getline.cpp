// The line reader.
#include "seqio/reader.h"
#include "seqio/seqio.h"

int getline(FILE *in, char *buffer, int capacity)
{
    if (capacity <= 0)
        return 0;
    textbuffer fixed = {buffer, capacity, capacity, nullptr};
    lineread line;
    readline(in, &fixed, false, &line);
    // A line cut off by the end of input or a read error yields 0; otherwise the length plus one.
    return line.end == ENDED ? line.length + 1 : 0;
}
