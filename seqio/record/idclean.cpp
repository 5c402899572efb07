// Identifier cleaning.
#include "seqio/seqio.h"

#include <cstring>

#include "seqio/read/reader.h"

int idclean(char *buffer, int /*capacity*/)
{
    // The text from where the identifier starts, moved to the front whole;
    // the identifier ends at its first blank, and every blank after it
    // becomes a NUL too. Tabs and CRs are kept.
    const size_t length = strlen(buffer);
    const size_t start = identifierstart(buffer, length);
    memmove(buffer, buffer + start, length - start + 1);
    for (size_t i = 0; i < length - start; ++i)
        if (buffer[i] == ' ')
            buffer[i] = '\0';
    return static_cast<int>(strlen(buffer)) + 1;
}
