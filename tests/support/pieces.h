// A callback byte source's function over a string: the bytes handed over
// in pieces of a set size, so that no line end or keyword depends on
// where a read happens to stop, and optionally a failure once a set number
// of bytes is given, with the errno and reason the test chooses.
#ifndef TESTS_SUPPORT_PIECES_H
#define TESTS_SUPPORT_PIECES_H

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

// The context of givepieces: text, given step bytes at a time from at; a
// read at or past failat fails with failerror and failreason. text must
// outlive the source.
struct Pieces {
    const std::string *text;
    size_t step;
    size_t at = 0;
    size_t failat = std::string::npos;
    int failerror = EIO;
    const char *failreason = "the disk went away";
};

// A QVsourcecallback function: up to room bytes (no more than step) of the
// Pieces at context; 0 at the end of text; -1 with *error and *reason at
// failat.
inline long givepieces(void *context, char *into, size_t room, int *error, const char **reason)
{
    Pieces *p = static_cast<Pieces *>(context);
    if (p->at >= p->failat) {
        *error = p->failerror;
        *reason = p->failreason;
        return -1;
    }
    const size_t n = std::min({room, p->step, p->text->size() - p->at, p->failat - p->at});
    memcpy(into, p->text->data() + p->at, n);
    p->at += n;
    return static_cast<long>(n);
}

#endif
