// The sequence body reader: keeps letters.
#include "seqio/reader.h"
#include "seqio/seqio.h"

int getseq(FILE *in, char *buffer, int capacity)
{
    textbuffer fixed = {buffer, capacity, capacity, nullptr};
    bodyend end;
    int dropped;
    return readbody(in, &fixed, &letterbody, &end, &dropped);
}
