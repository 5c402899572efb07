// The loop of the program: entries read with the entry reader, written in
// PIR form.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "filter/filter.h"
#include "qvutil/qvutil.h"
#include "seqio/seqio.h"

// How the program names an input in its messages: its path, or "standard
// input" for "-".
static const char *inputname(const char *path)
{
    return path == nullptr || strcmp(path, "-") == 0 ? "standard input" : path;
}

// What the program says about an input, in its own words: messages about
// entries as the reader words them, a read error naming the input
// ("pirclean: FILE: REASON", or "Error reading input: REASON" for
// standard input), input without entries ("pirclean: FILE: no
// sequence entries found"), and a message about lines with its place
// ("pirclean: FILE:FIRST-LAST: TEXT").
static void programsink(void *, const QVmessage *message)
{
    char place[300];
    if (message->kind == QV_NO_ENTRIES)
        fprintf(std_err, "pirclean: %s: %s\n", inputname(message->source), message->text);
    else if (message->placed)
        fprintf(std_err, "pirclean: %s: %s\n", QVmessageplace(message, place, sizeof place), message->text);
    else if (message->kind != QV_READ_ERROR || message->source == nullptr || strcmp(message->source, "-") == 0)
        QVstderrsink(nullptr, message);
    else
        fprintf(std_err, "pirclean: %s: %s\n", message->source, message->text);
}

static void addcounts(filtercounts *total, const QVreadercounts *counts)
{
    total->entries += counts->entries;
    total->residues += counts->residues;
    total->dropped += counts->dropped;
    total->truncated += counts->truncated;
    total->repaired += counts->repaired;
    total->lost += counts->lost;
    total->messages += counts->messages;
}

// Applies the options' limits and keep set to a reader.
static void setupreader(QVreader *reader, const filteroptions *options)
{
    if (!options->limits)
        return;
    reader->maxid = options->maxid;
    reader->maxtitle = options->maxtitle;
    reader->maxlength = options->maxlength;
}

// What the writers tell about the entries of a reader: the reader's sink
// says it, naming the reader's input; it is a message about the data.
struct writertelling {
    QVreader *reader;
    long messages;
};

static void writersink(void *context, const QVmessage *message)
{
    writertelling *telling = static_cast<writertelling *>(context);
    QVreader *reader = telling->reader;
    QVmessage named = *message;
    named.source = reader->source != nullptr ? reader->source->name : nullptr;
    // The writers tell of the entry just read.
    if (!named.placed && (named.line = named.lastline = QVreaderentryline(reader)) != 0)
        named.placed = true;
    telling->messages += 1;
    reader->sink(reader->sinkcontext, &named);
}

// The messages of one read, held while a list of names is in use until
// the read has said which entry it gave: those about an entry the list
// leaves out are not told (it is not written, by the user's choice).
struct heldmessages {
    QVmessagesink sink; // the reader's own
    void *context;
    QVmessage **held;
    size_t count, room;
    long unsaid; // messages left untold
};

static char *keepcopy(char **at, const char *text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = strlen(text) + 1;
    char *copy = static_cast<char *>(memcpy(*at, text, length));
    *at += length;
    return copy;
}

static void holdmessage(void *context, const QVmessage *message)
{
    heldmessages *hold = static_cast<heldmessages *>(context);
    if (hold->count == hold->room) {
        hold->room = hold->room == 0 ? 8 : 2 * hold->room;
        hold->held = static_cast<QVmessage **>(realloc(hold->held, hold->room * sizeof *hold->held));
        mcheck(hold->held, "No space for the messages about an entry");
    }
    const size_t idlength = message->id != nullptr ? strlen(message->id) + 1 : 0;
    QVmessage *copy = static_cast<QVmessage *>(malloc(sizeof *copy + idlength + strlen(message->text) + 1));
    mcheck(copy, "No space for the messages about an entry");
    *copy = *message;
    char *at = reinterpret_cast<char *>(copy + 1);
    copy->id = keepcopy(&at, message->id);
    copy->text = keepcopy(&at, message->text);
    hold->held[hold->count++] = copy;
}

// Tells the held messages in their order, but those about the entry of
// number unwanted (0: none) that is given out: what the first look found
// (a byte-order mark, a doubtful format) is about the input and is told.
static void releasemessages(heldmessages *hold, long unwanted)
{
    for (size_t i = 0; i < hold->count; ++i) {
        QVmessage *message = hold->held[i];
        if (unwanted != 0 && message->ordinal == unwanted && !message->lost && message->kind != QV_BYTE_ORDER_MARK &&
            message->kind != QV_FORMAT_DOUBT)
            hold->unsaid += message->kind != QV_READ_ERROR && message->kind != QV_NO_ENTRIES;
        else
            hold->sink(hold->context, message);
        free(message);
    }
    hold->count = 0;
}

// What the reader counted of an entry, taken back: it is not written.
static void uncount(QVreadercounts *counts, const entryview *entry)
{
    counts->entries -= 1;
    counts->residues -= static_cast<long>(entry->bodylength);
    counts->dropped -= static_cast<long>(entry->dropped);
    counts->truncated -= entry->idcut || entry->titlecut || entry->bodycut;
    counts->repaired -= entry->missingstar;
}

int filterreader(QVreader *reader, QVsink *out, const filteroptions *options, filtercounts *counts)
{
    int status = 0;
    writertelling telling = {reader, 0};
    QVwriteoptions write = options->write;
    write.sink = writersink;
    write.sinkcontext = &telling;
    // Qualities are copied out only where they are written; an entry's
    // line is found only for a message, and the counts of lines are not
    // written.
    reader->skipquality = write.format != FASTQ_OUTPUT;
    reader->entrylines = false;
    reader->linecounts = false;
    namelist *names = options->names;
    heldmessages hold = {reader->sink, reader->sinkcontext, nullptr, 0, 0, 0};
    if (names != nullptr) {
        reader->sink = holdmessage;
        reader->sinkcontext = &hold;
    }
    QVreadercounts unwritten = {};
    long unselected = 0;
    entryview entry;
    for (;;) {
        const int got = readentry(reader, &entry);
        if (names != nullptr) {
            const bool wanted = got <= 0 || namewanted(names, entry.id, entry.idlength);
            releasemessages(&hold, wanted ? 0 : reader->ordinal);
            if (!wanted) {
                uncount(&unwritten, &entry);
                unselected += 1;
                continue;
            }
        }
        if (got <= 0)
            break;
        if (write.format == FASTQ_OUTPUT && write.quality == '\0' &&
            (entry.qual == nullptr || entry.quallength != entry.bodylength)) [[unlikely]] {
            fprintf(stderr, "pirclean: %s: entry %s has no quality to write as FASTQ (--quality CHAR gives every residue one)\n",
                    inputname(reader->source != nullptr ? reader->source->name : nullptr), entry.id);
            status = 1;
            break;
        }
        if (out->error == 0 && QVwriteentry(out, &write, &entry) == 0)
            status = 1;
    }
    if (names != nullptr) {
        free(hold.held);
        reader->sink = hold.sink;
        reader->sinkcontext = hold.context;
    }
    // Every message about the data: a cut, a repair, a fault of a record
    // or an alignment row, a change the writer made.
    if (options->strict && (reader->counts.messages - hold.unsaid > 0 || telling.messages > 0))
        status = 1;
    // The reader found an entry and the input ended (or failed) inside
    // it, which is lost; input that could not be read is not an end of
    // input: what came before it is written, and the run fails. So does
    // input that holds no entry at all.
    if (reader->lost || reader->counts.lost > 0 || reader->failed || reader->noentries || out->error != 0)
        status = 1;
    addcounts(counts, &reader->counts);
    addcounts(counts, &unwritten);
    counts->messages += telling.messages - hold.unsaid;
    counts->unselected += unselected;
    return status;
}

int filterstream(FILE *in, FILE *out, const filteroptions *options, filtercounts *counts)
{
    QVsource *source = QVsourcefile(in);
    mcheck(source, "No space for the input stream's reader");
    QVreader reader;
    QVreaderinit(&reader, source, options->from, options->keep);
    setupreader(&reader, options);
    QVsink sink;
    QVsinkfile(&sink, out);
    const int status = filterreader(&reader, &sink, options, counts);
    QVreaderclose(&reader, nullptr);
    QVsourceclose(source, nullptr);
    return status;
}

int filterpaths(int count, char *const *paths, QVsink *out, const filteroptions *options)
{
    static char standardinput[] = "-";
    static char *const standardonly[] = {standardinput};
    if (count == 0) {
        count = 1;
        paths = standardonly;
    }
    int status = 0;
    filtercounts counts = {};
    for (int i = 0; i < count; ++i) {
        const char *path = paths[i];
        QVreader reader;
        if (!QVreaderopenwith(&reader, path, options->from, options->keep, &options->input)) {
            if (strcmp(path, "-") == 0)
                fprintf(std_err, "Error reading input: %s\n", strerror(errno));
            else
                fprintf(std_err, "pirclean: %s: %s\n", path, strerror(errno));
            status = 1;
            continue;
        }
        reader.sink = programsink;
        setupreader(&reader, options);
        status |= filterreader(&reader, out, options, &counts);
        if (options->stats && reader.format != AUTO_ENTRIES && QVformatname(reader.format) != nullptr && reader.looked)
            fprintf(std_err, "pirclean: %s: read as %s\n", inputname(path), QVformatname(reader.format));
        // A failure was told when the reader met it; the close only
        // releases.
        QVreaderclose(&reader, nullptr);
    }
    if (options->names != nullptr && tellunmetnames(options->names, std_err) > 0 && !options->namesmaymiss)
        status = 1;
    // With a list of names the summary says how many entries it left out.
    if (options->stats && options->names == nullptr)
        fprintf(std_err, "pirclean: entries=%ld residues=%ld dropped=%ld truncated=%ld repaired=%ld lost=%ld\n",
                counts.entries, counts.residues, counts.dropped, counts.truncated, counts.repaired, counts.lost);
    else if (options->stats)
        fprintf(std_err,
                "pirclean: entries=%ld residues=%ld dropped=%ld truncated=%ld repaired=%ld lost=%ld unselected=%ld\n",
                counts.entries, counts.residues, counts.dropped, counts.truncated, counts.repaired, counts.lost,
                counts.unselected);
    return status;
}
