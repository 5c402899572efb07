// What a reader gives, as text a test can compare: message sinks that keep
// each message as a line, and an entry described on one line.
#ifndef TESTS_SUPPORT_ENTRIES_H
#define TESTS_SUPPORT_ENTRIES_H

#include <string>
#include <vector>

#include "seqio/seqio.h"

// A message as keepmessages keeps it: "KIND ID TEXT" and a line feed.
inline std::string message(QVmessagekind kind, const std::string &id, const std::string &text)
{
    return std::to_string(kind) + " " + id + " " + text + "\n";
}

// A message sink whose context is a std::string: each message is added
// as message() words it, ID "-" for a message about no entry.
inline void keepmessages(void *context, const QVmessage *m)
{
    *static_cast<std::string *>(context) += message(m->kind, m->id != nullptr ? m->id : "-", m->text);
}

// A message sink whose context is a std::string: each message's text is
// added as a line, as the default sink writes it.
inline void keepmessagetexts(void *context, const QVmessage *message)
{
    *static_cast<std::string *>(context) += std::string(message->text) + "\n";
}

// The fields of an entry that describe joins. flags: i, t, b for an
// identifier, title or body cut and m for a missing end mark, in that
// order, or nothing.
enum class Field { id, title, body, type, dropped, flags };

// The fields of e, in the order given, joined by "|".
inline std::string describe(const entryview &e, const std::vector<Field> &fields)
{
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += "|";
        switch (fields[i]) {
        case Field::id:
            text.append(e.id, e.idlength);
            break;
        case Field::title:
            text.append(e.title, e.titlelength);
            break;
        case Field::body:
            text.append(e.body, e.bodylength);
            break;
        case Field::type:
            text += e.type;
            break;
        case Field::dropped:
            text += std::to_string(e.dropped);
            break;
        case Field::flags:
            text += std::string(e.idcut ? "i" : "") + (e.titlecut ? "t" : "") + (e.bodycut ? "b" : "") +
                    (e.missingstar ? "m" : "");
            break;
        }
    }
    return text;
}

// e as "ID|TITLE|BODY|flags".
inline std::string describe(const entryview &e)
{
    return describe(e, {Field::id, Field::title, Field::body, Field::flags});
}

#endif
