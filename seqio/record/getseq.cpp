// The body readers: getseq keeps letters, getsec every
// character but white space, of a PIR body.
#include "seqio/read/reader.h"
#include "seqio/record/record.h"
#include "seqio/seqio.h"

// A PIR body read into the caller's buffer, keeping keep.
static int getbody(FILE *in, char *buffer, int capacity, keepset keep)
{
    // Made once: the record routines are single-threaded.
    static bodyreading readings[KEEPSET_COUNT];
    static bool made[KEEPSET_COUNT];
    if (!made[keep]) {
        makebodyreading(&readings[keep], &pirrules, keep, nullptr);
        made[keep] = true;
    }
    if (capacity < 2)
        return 0;
    QVreader *reader = recordreader(in);
    textbuffer fixed = {buffer, static_cast<size_t>(capacity), static_cast<size_t>(capacity)};
    bodyend end;
    size_t dropped;
    size_t length = readbody(reader->source, &fixed, &readings[keep], &end, &dropped);
    if (end == BODY_INPUT_ENDED)
        length = 0; // a PIR body needs its "*"
    if (end == BODY_FULL)
        report(reader, QV_BODY_CUT, nullptr, "%s Truncated to: %d", readings[keep].name, capacity);
    detachrecordreader(reader);
    return static_cast<int>(length);
}

int getseq(FILE *in, char *buffer, int capacity)
{
    return getbody(in, buffer, capacity, KEEP_LETTERS);
}

int getsec(FILE *in, char *buffer, int capacity)
{
    return getbody(in, buffer, capacity, KEEP_NONWHITE);
}
