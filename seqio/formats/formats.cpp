// The formats the reader knows: one row each, in entryformat's order,
// holding the name the command line and the Python module use and the
// format's rules. Every list of format names (QVformatnames, the help
// text, the usage errors, the Python module's checks) is made from it.
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "seqio/read/reader.h"

namespace {

struct formatrow {
    const char *name;
    const QVformatrules *rules;
};

constexpr formatrow formatrows[] = {
    {"pir", &pirrules},             // PIR_ENTRIES
    {"fasta", &fastarules},         // FASTA_ENTRIES
    {"fastq", &fastqrules},         // FASTQ_ENTRIES
    {"genbank", &genbankrules},     // GENBANK_ENTRIES
    {"embl", &emblrules},           // EMBL_ENTRIES
    {"swiss", &swissrules},         // SWISS_ENTRIES
    {"clustal", &clustalrules},     // CLUSTAL_ENTRIES
    {"stockholm", &stockholmrules}, // STOCKHOLM_ENTRIES
    {"a2m", &a2mrules},             // A2M_ENTRIES
    {"a3m", &a3mrules},             // A3M_ENTRIES
    {"msf", &msfrules},             // MSF_ENTRIES
};
static_assert(std::size(formatrows) == ENTRYFORMAT_COUNT, "one row per entryformat, in its order");

// AUTO_ENTRIES is no format, but the command line and the module take its
// name as one.
constexpr const char *autoname = "auto";

template <size_t... format>
constexpr std::array<const QVformatrules *, ENTRYFORMAT_COUNT> rulescolumn(std::index_sequence<format...>)
{
    return {formatrows[format].rules...};
}

// "auto" and every row's name, each followed by a blank but the last,
// which the NUL follows.
constexpr size_t joinedsize()
{
    size_t size = std::string_view(autoname).size() + 1;
    for (const formatrow &row : formatrows)
        size += std::string_view(row.name).size() + 1;
    return size;
}

constexpr std::array<char, joinedsize()> joinnames()
{
    std::array<char, joinedsize()> joined = {};
    size_t at = 0;
    for (const char *c = autoname; *c != '\0'; ++c)
        joined[at++] = *c;
    for (const formatrow &row : formatrows) {
        joined[at++] = ' ';
        for (const char *c = row.name; *c != '\0'; ++c)
            joined[at++] = *c;
    }
    joined[at] = '\0';
    return joined;
}

constexpr std::array<char, joinedsize()> joinednames = joinnames();

} // namespace

constinit const std::array<const QVformatrules *, ENTRYFORMAT_COUNT> formatrules =
    rulescolumn(std::make_index_sequence<ENTRYFORMAT_COUNT>());

const char *const QVformatnames = joinednames.data();

const char *QVformatname(entryformat format)
{
    if (format == AUTO_ENTRIES)
        return autoname;
    return static_cast<unsigned>(format) < ENTRYFORMAT_COUNT ? formatrows[format].name : nullptr;
}

int QVformatnamed(const char *name, entryformat *format)
{
    if (name == nullptr)
        return 0;
    if (strcmp(name, autoname) == 0) {
        *format = AUTO_ENTRIES;
        return 1;
    }
    for (size_t i = 0; i < ENTRYFORMAT_COUNT; ++i)
        if (strcmp(name, formatrows[i].name) == 0) {
            *format = static_cast<entryformat>(i);
            return 1;
        }
    return 0;
}
