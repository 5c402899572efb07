// Identifier cleaning.
#include "seqio/seqio.h"

#include <cstring>

#include "seqio/reader.h"

int idclean(char *buffer, int /*capacity*/)
{
    const size_t length = strlen(buffer);
    // A size of length + 1 keeps block loads inside the string; the result is the identifier
    // length plus one.
    return static_cast<int>(cleanidentifier(buffer, length, length + 1));
}
