// The structure body reader: keeps every character that is not white space.
#include "seqio/reader.h"
#include "seqio/seqio.h"

int getsec(FILE *in, char *buffer, int capacity)
{
    textbuffer fixed = {buffer, capacity, capacity, nullptr};
    bodyend end;
    int dropped;
    return readbody(in, &fixed, &structurebody, &end, &dropped);
}
