// Fuzz-target helpers: take small numbers from the end of the fuzzer's bytes
// (so that a real sequence file used as a seed still starts where the file
// starts), catch what the libraries write to stderr, and end the run loudly
// when a property does not hold.
#ifndef TESTS_FUZZ_FUZZ_INPUT_H
#define TESTS_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvutil/qvutil.h"

#if defined(__SANITIZE_ADDRESS__)
#define PIRCLEAN_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIRCLEAN_FUZZ_ASAN 1
#endif
#endif

#ifdef PIRCLEAN_FUZZ_ASAN
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *block);
#endif

// The fuzzer's bytes, consumed from both ends.
struct fuzzbytes {
    const uint8_t *data;
    size_t size;
};

// A number from lowest to highest (both included), taken from the last one
// or two bytes; lowest when the bytes are used up.
inline int take_number(fuzzbytes &bytes, int lowest, int highest)
{
    const unsigned long range = static_cast<unsigned long>(static_cast<long>(highest) - lowest) + 1;
    unsigned long value = 0;
    for (unsigned long seen = 1; seen < range && bytes.size > 0; seen <<= 8) {
        value = (value << 8) | bytes.data[bytes.size - 1];
        --bytes.size;
    }
    return static_cast<int>(lowest + static_cast<long>(value % range));
}

// Up to most bytes from the front, the count taken from the end.
inline std::string take_text(fuzzbytes &bytes, int most)
{
    size_t length = static_cast<size_t>(take_number(bytes, 0, most));
    if (length > bytes.size)
        length = bytes.size;
    std::string text(reinterpret_cast<const char *>(bytes.data), length);
    bytes.data += length;
    bytes.size -= length;
    return text;
}

// Everything not yet taken.
inline std::string take_rest(fuzzbytes &bytes)
{
    std::string rest(reinterpret_cast<const char *>(bytes.data), bytes.size);
    bytes.data += bytes.size;
    bytes.size = 0;
    return rest;
}

// The input without a leading UTF-8 byte-order mark, which every reader
// skips and tells before anything else (seqio_reader_test holds it to
// that): the models of a format read what follows it.
inline std::string withoutbyteordermark(const std::string &text)
{
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
}

// The input without every UTF-8 byte-order mark it begins with: bytes for
// a target whose model reads input that begins with none (after one mark,
// a reader reads a second as the first line's bytes).
inline std::string withoutbyteordermarks(const std::string &text)
{
    size_t at = 0;
    while (text.compare(at, 3, "\xEF\xBB\xBF") == 0)
        at += 3;
    return text.substr(at);
}

// A property that does not hold: say which, and abort so that the fuzzer
// keeps the input as a crash.
#define FUZZ_CHECK(condition)                                                                                         \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            fprintf(fuzz_report_stream(), "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #condition);     \
            abort();                                                                                                   \
        }                                                                                                              \
    } while (0)

// Where failed properties are reported: the process's real stderr, even
// while stderr is redirected by catch_stderr.
inline FILE *&fuzz_report_stream()
{
    static FILE *stream = stderr;
    return stream;
}

// Redirects stderr (and std_err) into an in-memory stream while it lives, so that the
// readers' messages can be checked and do not flood the fuzzer's log.
struct caught_stderr {
    char *text = nullptr;
    size_t size = 0;
    FILE *saved = nullptr;
    FILE *sink = nullptr;
};

inline void catch_stderr(caught_stderr &caught)
{
    caught.sink = open_memstream(&caught.text, &caught.size);
    if (caught.sink == nullptr)
        abort();
    caught.saved = stderr;
    fuzz_report_stream() = caught.saved;
    stderr = caught.sink;
    std_err = caught.sink; // where the readers' default sink writes
}

// Puts stderr back and returns what was written meanwhile.
inline std::string release_stderr(caught_stderr &caught)
{
    stderr = caught.saved;
    std_err = caught.saved;
    fclose(caught.sink);
    std::string text(caught.text, caught.size);
    free(caught.text);
    caught = caught_stderr{};
    return text;
}

// True when block holds exactly size bytes; without AddressSanitizer the
// size of a block cannot be seen and any block passes.
inline bool holds_exactly(const void *block, size_t size)
{
    if (block == nullptr)
        return false;
#ifdef PIRCLEAN_FUZZ_ASAN
    return __sanitizer_get_allocated_size(block) == (size == 0 ? 1 : size);
#else
    (void)size;
    return true;
#endif
}

// A read-only stream over bytes (which may hold NULs). The caller closes it
// with fclose; bytes must outlive it.
inline FILE *stream_over(const std::string &bytes)
{
    FILE *stream = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r");
    if (stream == nullptr)
        abort();
    return stream;
}

// The models' rules for unusual bytes. Input whose first 64 KiB hold a CR
// and no line feed has lines that end in CR alone: the text as a reader
// reads it.
inline std::string crlines(const std::string &input)
{
    std::string text = input;
    const std::string head = input.substr(0, 64 * 1024);
    if (head.find('\n') == std::string::npos && head.find('\r') != std::string::npos)
        for (char &c : text)
            c = c == '\r' ? '\n' : c;
    return text;
}

// A byte no sequence file holds: a control byte other than white space, or
// a byte above 126.
inline bool isstray(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u < ' ' && !(u >= '\t' && u <= '\r')) || u >= 127;
}

// text without its NUL bytes, which a header line drops; adds how many to
// *count.
inline std::string dropnuls(const std::string &text, size_t *count)
{
    std::string kept;
    for (char c : text)
        if (c != '\0')
            kept += c;
    *count += text.size() - kept.size();
    return kept;
}

// Whether the bytes of text from from up to to are all white space (blank,
// tab, LF, VT, FF, CR).
inline bool whitespan(const std::string &text, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < text.size(); ++i)
        if (!(text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
            return false;
    return true;
}

// The line of text that position stands on.
inline size_t lineat(const std::string &text, size_t position)
{
    size_t line = 1;
    for (size_t i = 0; i < position && i < text.size(); ++i)
        line += text[i] == '\n';
    return line;
}

// The message of count stray bytes dropped from entry id, the first on
// line, as the default sink writes it for a source named name; "" for
// none.
inline std::string straymessage(size_t count, size_t line, const std::string &id,
                                const std::string &name = "standard input")
{
    if (count == 0)
        return "";
    return name + ":" + std::to_string(line) + ": " + std::to_string(count) + " unexpected byte" +
           (count == 1 ? "" : "s") + " dropped from entry: " + id + "\n";
}

// messages without the lines that tell stray bytes, for the models that
// leave that count to the filter and FASTA targets and the unit tests.
inline std::string withoutstray(const std::string &messages)
{
    std::string kept;
    for (size_t at = 0; at < messages.size();) {
        size_t end = messages.find('\n', at);
        end = end == std::string::npos ? messages.size() : end + 1;
        const std::string line = messages.substr(at, end - at);
        if (line.find(" unexpected byte") == std::string::npos || line.find(" dropped from entry: ") == std::string::npos)
            kept += line;
        at = end;
    }
    return kept;
}

#endif
