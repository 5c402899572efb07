// Reading every entry a reader gives, for the reader's unit tests: the
// entries described one per line, the messages kept, and the reader's
// counts and state as the last read left them; over a reader the test
// made, or over a callback source that hands a string over in pieces.
#ifndef TESTS_SUPPORT_READING_H
#define TESTS_SUPPORT_READING_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entries.h"
#include "pieces.h"
#include "seqio/seqio.h"

// A reader's limits; QV_NOLIMIT where none is given.
struct Limits {
    size_t maxid = QV_NOLIMIT, maxtitle = QV_NOLIMIT, maxlength = QV_NOLIMIT;
};

// An entry on one line: describe, or a test's own form.
using Describer = std::string (*)(const entryview &);

// What a reader gave: each entry as the describer put it, the messages as
// the sink kept them ("KIND ID TEXT" lines unless told otherwise), and the
// reader's fields after the last read.
struct Reading {
    std::vector<std::string> entries;
    std::string messages;
    QVreadercounts counts = {};
    entryformat format = AUTO_ENTRIES; // the format read (recognised, for AUTO_ENTRIES)
    bool lost = false;                 // the last read ended inside an entry
    bool failed = false;
    int error = 0;
    std::string reason;
    // What QVreaderclose and QVsourceclose returned, and the reason of the
    // first that gave 0; set by readpieces alone.
    int readerclose = -1, sourceclose = -1;
    std::string closereason;
};

// A reader over text in memory, for tests that change its limits between
// reads: its messages go to sink, with told as the context; closed with
// its source when it goes.
struct MemoryReader {
    QVsource *source;
    QVreader reader;
    std::string told;
    MemoryReader(const std::string &text, entryformat format, QVmessagesink sink = keepmessages)
        : source(QVsourcememory(text.data(), text.size(), "memory"))
    {
        QVreaderinit(&reader, source, format, KEEP_LETTERS);
        reader.sink = sink;
        reader.sinkcontext = &told;
    }
    ~MemoryReader()
    {
        QVreaderclose(&reader, nullptr);
        QVsourceclose(source, nullptr);
    }
    MemoryReader(const MemoryReader &) = delete;
    MemoryReader &operator=(const MemoryReader &) = delete;
};

// Reads reader to its end. Its messages go to sink with the result's
// messages as context meanwhile; its own sink is set back afterwards. The
// caller closes the reader.
inline Reading readall(QVreader *reader, Describer describer = describe, QVmessagesink sink = keepmessages)
{
    Reading read;
    const QVmessagesink ownsink = reader->sink;
    void *const owncontext = reader->sinkcontext;
    reader->sink = sink;
    reader->sinkcontext = &read.messages;
    entryview view;
    while (readentry(reader, &view) > 0)
        read.entries.push_back(describer(view));
    reader->sink = ownsink;
    reader->sinkcontext = owncontext;
    read.counts = reader->counts;
    read.format = reader->format;
    read.lost = reader->lost;
    read.failed = reader->failed;
    read.error = reader->error;
    read.reason = reader->reason;
    return read;
}

// How readpieces reads, besides the format and the keep set.
struct PiecesOptions {
    Limits limits;
    Describer describer = describe;
    QVmessagesink sink = keepmessages; // its context is the result's messages
    const char *name = "pieces";       // the source's name
};

// Reads pieces' text to its end through a callback source, by a reader of
// format keeping keep, as readall does; then closes the reader and the
// source.
inline Reading readpieces(Pieces pieces, entryformat format, keepset keep, const PiecesOptions &options = {})
{
    QVsource *source = QVsourcecallback(givepieces, &pieces, options.name);
    EXPECT_NE(nullptr, source);
    if (source == nullptr)
        return Reading{};
    QVreader reader;
    QVreaderinit(&reader, source, format, keep);
    reader.maxid = options.limits.maxid;
    reader.maxtitle = options.limits.maxtitle;
    reader.maxlength = options.limits.maxlength;
    Reading read = readall(&reader, options.describer, options.sink);
    char reason[200] = "";
    read.readerclose = QVreaderclose(&reader, reason);
    read.sourceclose = QVsourceclose(source, read.readerclose == 1 ? reason : nullptr);
    read.closereason = reason;
    return read;
}

#endif
