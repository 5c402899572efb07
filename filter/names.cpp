// The identifiers a run keeps or drops (--ids, --exclude-ids): the list
// file read whole, each name found by its hash in a table of open slots.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "filter/filter.h"

// A name of the list: where it stands in the list's text, and whether an
// entry had it.
struct listedname {
    size_t at, length;
    uint64_t hash;
    bool met;
};

static uint64_t hashname(const char *name, size_t length)
{
    uint64_t hash = 14695981039346656037u;
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(name[i]);
        hash *= 1099511628211u;
    }
    // The low bits pick the slot: the high ones mixed in.
    return hash ^ (hash >> 29);
}

static bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The whole of the file at path, NUL-terminated, in *text (*length bytes
// before the NUL). Returns false with errno set.
static bool readwhole(const char *path, char **text, size_t *length)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t size = 1 << 16, used = 0;
    char *bytes = static_cast<char *>(malloc(size));
    for (;;) {
        if (bytes == nullptr) {
            close(fd);
            errno = ENOMEM;
            return false;
        }
        if (used + 1 == size) {
            char *grown = size <= SIZE_MAX / 2 ? static_cast<char *>(realloc(bytes, size * 2)) : nullptr;
            if (grown == nullptr)
                free(bytes);
            bytes = grown;
            size *= 2;
            continue;
        }
        const ssize_t got = read(fd, bytes + used, size - 1 - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int reason = errno;
            free(bytes);
            close(fd);
            errno = reason;
            return false;
        }
        if (got == 0)
            break;
        used += static_cast<size_t>(got);
    }
    close(fd);
    bytes[used] = '\0';
    *text = bytes;
    *length = used;
    return true;
}

// Where the name of hash and length stands among the list's slots: its
// slot, or the empty slot where it would go.
static size_t slotof(const namelist *list, const char *name, size_t length, uint64_t hash)
{
    const size_t mask = list->slotcount - 1;
    size_t slot = static_cast<size_t>(hash) & mask;
    for (; list->slots[slot] != 0; slot = (slot + 1) & mask) {
        const listedname *listed = &list->names[list->slots[slot] - 1];
        if (listed->hash == hash && listed->length == length && memcmp(list->text + listed->at, name, length) == 0)
            break;
    }
    return slot;
}

bool loadnamelist(namelist *list, const char *path, bool exclude)
{
    *list = {};
    list->path = path;
    list->exclude = exclude;
    size_t length;
    if (!readwhole(path, &list->text, &length))
        return false;
    // At most one name a line feed, and one after the last.
    size_t most = 1;
    for (size_t i = 0; i < length; ++i)
        most += list->text[i] == '\n';
    list->slotcount = 16;
    while (list->slotcount < 2 * most)
        list->slotcount *= 2;
    list->names = static_cast<listedname *>(malloc(most * sizeof *list->names));
    list->slots = static_cast<uint32_t *>(calloc(list->slotcount, sizeof *list->slots));
    if (list->names == nullptr || list->slots == nullptr || most >= UINT32_MAX) {
        freenamelist(list);
        errno = ENOMEM;
        return false;
    }
    for (size_t start = 0; start < length;) {
        const char *feed = static_cast<const char *>(memchr(list->text + start, '\n', length - start));
        const size_t end = feed != nullptr ? static_cast<size_t>(feed - list->text) : length;
        size_t first = start, last = end;
        while (first < last && blank(list->text[first]))
            ++first;
        while (last > first && blank(list->text[last - 1]))
            --last;
        start = end + 1;
        if (first == last || list->text[first] == '#')
            continue;
        list->text[last] = '\0';
        const uint64_t hash = hashname(list->text + first, last - first);
        const size_t slot = slotof(list, list->text + first, last - first, hash);
        if (list->slots[slot] != 0)
            continue; // listed twice: one name
        list->names[list->count] = listedname{first, last - first, hash, false};
        list->slots[slot] = static_cast<uint32_t>(++list->count);
    }
    return true;
}

bool namewanted(namelist *list, const char *id, size_t length)
{
    const uint64_t hash = hashname(id, length);
    const uint32_t index = list->slots[slotof(list, id, length, hash)];
    if (index != 0)
        list->names[index - 1].met = true;
    return (index != 0) != list->exclude;
}

size_t tellunmetnames(const namelist *list, FILE *out)
{
    static const size_t named = 5;
    size_t unmet = 0;
    for (size_t i = 0; i < list->count; ++i)
        unmet += !list->names[i].met;
    if (unmet == 0)
        return 0;
    fprintf(out, "pirclean: %s: %zu identifier%s that no entry had: ", list->path, unmet, unmet == 1 ? "" : "s");
    size_t told = 0;
    for (size_t i = 0; i < list->count && told < named; ++i) {
        if (list->names[i].met)
            continue;
        fprintf(out, "%s%s", told > 0 ? ", " : "", list->text + list->names[i].at);
        ++told;
    }
    fputs(unmet > told ? ", ...\n" : "\n", out);
    return unmet;
}

void freenamelist(namelist *list)
{
    free(list->text);
    free(list->names);
    free(list->slots);
    *list = {};
}
