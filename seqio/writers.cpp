// The entry writers: PIR with a type code and a line width, FASTA with a
// line width, one row each of the table that QVwriteentry picks from.
// Every piece goes straight to the sink; nothing is allocated, so the only
// failure is the sink's.
#include <cerrno>
#include <cstring>

#include "seqio/seqio.h"

bool ismodellerline(const char *title)
{
    if (strncmp(title, "sequence:", 9) == 0)
        return true;
    if (strncmp(title, "structure", 9) != 0)
        return false;
    const char *rest = title + 9;
    if (*rest == 'X' || *rest == 'N' || *rest == 'M')
        ++rest;
    return *rest == ':';
}

void QVsinkfunction(QVsink *sink, QVwritefunction write, void *context)
{
    sink->write = write;
    sink->context = context;
    sink->error = 0;
}

// Hands n bytes to the sink. Returns false once it failed; a function that
// fails without saying why is taken as EIO.
static bool put(QVsink *sink, const char *bytes, size_t n)
{
    if (n == 0 || sink->write(sink->context, bytes, n, &sink->error))
        return true;
    if (sink->error == 0)
        sink->error = EIO;
    return false;
}

// The title as written: MODELLER's target line made from the identifier
// when options ask for it and the title is no MODELLER line already, else
// the title up to its first NUL, as the reader stored it.
struct titlepieces {
    bool modeller;
    size_t length; // of the title, or of the identifier in the MODELLER line
};

static titlepieces choosetitle(const QVwriteoptions *options, const entryview *entry)
{
    if (options->modeller && !ismodellerline(entry->title))
        return {true, strnlen(entry->id, entry->idlength)};
    return {false, strnlen(entry->title, entry->titlelength)};
}

static bool puttitle(QVsink *sink, const entryview *entry, titlepieces title)
{
    if (!title.modeller)
        return put(sink, entry->title, title.length);
    static const char head[] = "sequence:";
    static const char tail[] = ":::::::0.00: 0.00";
    return put(sink, head, sizeof head - 1) && put(sink, entry->id, title.length) &&
           put(sink, tail, sizeof tail - 1);
}

// The body in lines of width residues (0: one line), each closed by a line
// feed; with star, "*" goes right after the last residue, on its line, and
// an empty body is the line "*"; without it an empty body writes nothing.
static bool putlines(QVsink *sink, const entryview *entry, int width, bool star)
{
    const char *body = entry->body;
    size_t left = entry->bodylength;
    const size_t step = width > 0 ? static_cast<size_t>(width) : left;
    while (left > step) {
        if (!put(sink, body, step) || !put(sink, "\n", 1))
            return false;
        body += step;
        left -= step;
    }
    if (star)
        return put(sink, body, left) && put(sink, "*\n", 2);
    return left == 0 || (put(sink, body, left) && put(sink, "\n", 1));
}

// ">XX;ID", the title line and the body closed by "*". The code is the
// options' own, else the entry's with keeptype, else P1 (P1 too for an
// empty one); a one-character code is written with its ";".
static bool putpir(QVsink *sink, const QVwriteoptions *options, const entryview *entry, int width)
{
    const char *type = options->type != nullptr ? options->type : options->keeptype ? entry->type : "P1";
    if (type[0] == '\0')
        type = "P1";
    char mark[4] = {'>', type[0], type[1], ';'};
    size_t marklength = 4;
    if (type[1] == '\0') {
        mark[2] = ';';
        marklength = 3;
    }
    // The identifier holds no NUL: it goes whole.
    return put(sink, mark, marklength) && put(sink, entry->id, entry->idlength) && put(sink, "\n", 1) &&
           puttitle(sink, entry, choosetitle(options, entry)) && put(sink, "\n", 1) &&
           putlines(sink, entry, width, true);
}

// ">ID", a blank and the title when there is one, and the body; the type
// code options are PIR's alone.
static bool putfasta(QVsink *sink, const QVwriteoptions *options, const entryview *entry, int width)
{
    const titlepieces title = choosetitle(options, entry);
    if (!put(sink, ">", 1) || !put(sink, entry->id, entry->idlength))
        return false;
    if ((title.modeller || title.length > 0) && (!put(sink, " ", 1) || !puttitle(sink, entry, title)))
        return false;
    return put(sink, "\n", 1) && putlines(sink, entry, width, false);
}

// A format's writer and its line width when options leave it to the format.
struct outputrules {
    bool (*write)(QVsink *sink, const QVwriteoptions *options, const entryview *entry, int width);
    int width;
};

// In outputformat's order.
static const outputrules outputs[] = {
    {putpir, 0},    // PIR_OUTPUT
    {putfasta, 60}, // FASTA_OUTPUT
};
static_assert(sizeof outputs / sizeof outputs[0] == OUTPUTFORMAT_COUNT, "one row per output format");

int QVwriteentry(QVsink *sink, const QVwriteoptions *options, const entryview *entry)
{
    // A sink that failed takes nothing more, so what it holds ends where
    // it failed.
    if (sink->error != 0)
        return 0;
    if (static_cast<unsigned>(options->format) >= OUTPUTFORMAT_COUNT) {
        sink->error = EINVAL;
        return 0;
    }
    const outputrules *rules = &outputs[options->format];
    const int width = options->width >= 0 ? options->width : rules->width;
    return rules->write(sink, options, entry, width) ? 1 : 0;
}
