// What the benchmark's generators share: a seeded random source that gives
// the same numbers on every machine (integer arithmetic only), and residues
// drawn with the frequencies of proteins and of nucleic acids at large.
#ifndef BENCH_GENERATE_H
#define BENCH_GENERATE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

// splitmix64: small, fast and the same everywhere.
inline uint64_t nextrandom(uint64_t *state)
{
    uint64_t z = (*state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// A number from 0 to bound - 1.
inline int below(uint64_t *state, int bound)
{
    return static_cast<int>(nextrandom(state) % static_cast<uint64_t>(bound));
}

// A number from low to high, both included.
inline int between(uint64_t *state, int low, int high)
{
    return low + below(state, high - low + 1);
}

// One element of a list, each as likely.
template <class List> auto pick(uint64_t *state, const List &list) -> decltype(list[0])
{
    return list[below(state, static_cast<int>(std::size(list)))];
}

// Residues by the frequencies of proteins at large (per 1000).
inline const std::array<char, 1000> residuetable = [] {
    struct share {
        char residue;
        int count;
    };
    const share shares[] = {{'A', 83}, {'R', 55}, {'N', 41}, {'D', 55}, {'C', 14}, {'Q', 39}, {'E', 67},
                            {'G', 71}, {'H', 23}, {'I', 59}, {'L', 97}, {'K', 58}, {'M', 24}, {'F', 39},
                            {'P', 47}, {'S', 66}, {'T', 53}, {'W', 11}, {'Y', 29}, {'V', 69}};
    std::array<char, 1000> table{};
    size_t at = 0;
    for (const share &s : shares)
        for (int i = 0; i < s.count; ++i)
            table[at++] = s.residue;
    return table;
}();

// An upper-case amino acid.
inline char residue(uint64_t *state)
{
    return residuetable[below(state, 1000)];
}

// An upper-case nucleotide, A, C, G or T.
inline char nucleotide(uint64_t *state)
{
    return "ACGT"[below(state, 4)];
}

#endif
