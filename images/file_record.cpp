/*
 * Hashes a file's bytes with XXH64 and joins the hash to their count and the file's modification
 * time. recordFile reads the whole file and passes the bytes to recordOf, which gets the time
 * first, so that no hashing is spent on a file without one. The hash takes 32-byte blocks through
 * four lanes, merges them, then folds in the tail and mixes the bits; its sums and products rely
 * on unsigned wrapping modulo 2^64.
 */
#include "images/file_record.hpp"

#include <cstddef>

#include "images/whole_file.hpp"

namespace duoglance {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;

// bits must lie in 1 to 63: with 0 the right shift would be by 64, which is undefined.
constexpr std::uint64_t rotateLeft(std::uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

// Little-endian on every system, as the algorithm defines its lanes.
std::uint64_t readLittle(const char* at, int count) {
    std::uint64_t value = 0;
    // Runs from the last byte down so that the first ends lowest: bytes 01 02 give 0x02, then
    // 0x0201.
    for (int k = count - 1; k >= 0; --k) {
        value = (value << 8) | static_cast<unsigned char>(at[k]);
    }
    return value;
}

constexpr std::uint64_t mixLane(std::uint64_t accumulator, std::uint64_t lane) {
    return rotateLeft(accumulator + lane * kPrime2, 31) * kPrime1;
}

constexpr std::uint64_t mergeRound(std::uint64_t hash, std::uint64_t accumulator) {
    return (hash ^ mixLane(0, accumulator)) * kPrime1 + kPrime4;
}

}  // namespace

std::uint64_t xxh64(std::string_view bytes, std::uint64_t seed) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    // Stands for inputs under 32 bytes; longer ones replace it with the merged lanes.
    std::uint64_t hash = seed + kPrime5;
    if (bytes.size() >= 32) {
        std::uint64_t lanes[4] = {seed + kPrime1 + kPrime2, seed + kPrime2, seed, seed - kPrime1};
        for (; end - at >= 32; at += 32) {
            for (std::ptrdiff_t k = 0; k < 4; ++k) {
                lanes[k] = mixLane(lanes[k], readLittle(at + 8 * k, 8));
            }
        }
        hash = rotateLeft(lanes[0], 1) + rotateLeft(lanes[1], 7) + rotateLeft(lanes[2], 12) +
               rotateLeft(lanes[3], 18);
        for (const std::uint64_t lane : lanes) {
            hash = mergeRound(hash, lane);
        }
    }
    hash += bytes.size();
    // The tail is under 32 bytes here: of 47 bytes, 15 remain, taken as one 8, one 4 and three
    // single bytes.
    for (; end - at >= 8; at += 8) {
        hash = rotateLeft(hash ^ mixLane(0, readLittle(at, 8)), 27) * kPrime1 + kPrime4;
    }
    if (end - at >= 4) {
        hash = rotateLeft(hash ^ (readLittle(at, 4) * kPrime1), 23) * kPrime2 + kPrime3;
        at += 4;
    }
    for (; at < end; ++at) {
        hash = rotateLeft(hash ^ (static_cast<unsigned char>(*at) * kPrime5), 11) * kPrime1;
    }
    hash = (hash ^ (hash >> 33)) * kPrime2;
    hash = (hash ^ (hash >> 29)) * kPrime3;
    return hash ^ (hash >> 32);
}

std::optional<FileRecord> recordOf(std::string_view bytes, const std::string& path) {
    const std::optional<std::int64_t> modified = modifiedNs(path);
    if (!modified) {
        return std::nullopt;
    }
    return FileRecord{bytes.size(), *modified, xxh64(bytes)};
}

std::optional<FileRecord> recordFile(const std::string& path) {
    const std::optional<std::string> bytes = readWholeFile(path);
    return bytes ? recordOf(*bytes, path) : std::nullopt;
}

}  // namespace duoglance
