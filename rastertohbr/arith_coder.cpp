#include "arith_coder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// One row of T.82 Table 24: LPS interval size, next state after an MPS
// renormalisation, next state after an LPS, and whether the MPS sense flips
// after an LPS.
struct ProbabilityState {
    std::uint16_t lsz;
    std::uint8_t nmps;
    std::uint8_t nlps;
    std::uint8_t swtch;
};

constexpr unsigned kStateCount = 113;

constexpr ProbabilityState kProbabilityTable[kStateCount] = {
    {0x5A1D, 1, 1, 1},  // 0
    {0x2586, 2, 14, 0},  // 1
    {0x1114, 3, 16, 0},  // 2
    {0x080B, 4, 18, 0},  // 3
    {0x03D8, 5, 20, 0},  // 4
    {0x01DA, 6, 23, 0},  // 5
    {0x00E5, 7, 25, 0},  // 6
    {0x006F, 8, 28, 0},  // 7
    {0x0036, 9, 30, 0},  // 8
    {0x001A, 10, 33, 0},  // 9
    {0x000D, 11, 35, 0},  // 10
    {0x0006, 12, 9, 0},  // 11
    {0x0003, 13, 10, 0},  // 12
    {0x0001, 13, 12, 0},  // 13
    {0x5A7F, 15, 15, 1},  // 14
    {0x3F25, 16, 36, 0},  // 15
    {0x2CF2, 17, 38, 0},  // 16
    {0x207C, 18, 39, 0},  // 17
    {0x17B9, 19, 40, 0},  // 18
    {0x1182, 20, 42, 0},  // 19
    {0x0CEF, 21, 43, 0},  // 20
    {0x09A1, 22, 45, 0},  // 21
    {0x072F, 23, 46, 0},  // 22
    {0x055C, 24, 48, 0},  // 23
    {0x0406, 25, 49, 0},  // 24
    {0x0303, 26, 51, 0},  // 25
    {0x0240, 27, 52, 0},  // 26
    {0x01B1, 28, 54, 0},  // 27
    {0x0144, 29, 56, 0},  // 28
    {0x00F5, 30, 57, 0},  // 29
    {0x00B7, 31, 59, 0},  // 30
    {0x008A, 32, 60, 0},  // 31
    {0x0068, 33, 62, 0},  // 32
    {0x004E, 34, 63, 0},  // 33
    {0x003B, 35, 32, 0},  // 34
    {0x002C, 9, 33, 0},  // 35
    {0x5AE1, 37, 37, 1},  // 36
    {0x484C, 38, 64, 0},  // 37
    {0x3A0D, 39, 65, 0},  // 38
    {0x2EF1, 40, 67, 0},  // 39
    {0x261F, 41, 68, 0},  // 40
    {0x1F33, 42, 69, 0},  // 41
    {0x19A8, 43, 70, 0},  // 42
    {0x1518, 44, 72, 0},  // 43
    {0x1177, 45, 73, 0},  // 44
    {0x0E74, 46, 74, 0},  // 45
    {0x0BFB, 47, 75, 0},  // 46
    {0x09F8, 48, 77, 0},  // 47
    {0x0861, 49, 78, 0},  // 48
    {0x0706, 50, 79, 0},  // 49
    {0x05CD, 51, 48, 0},  // 50
    {0x04DE, 52, 50, 0},  // 51
    {0x040F, 53, 50, 0},  // 52
    {0x0363, 54, 51, 0},  // 53
    {0x02D4, 55, 52, 0},  // 54
    {0x025C, 56, 53, 0},  // 55
    {0x01F8, 57, 54, 0},  // 56
    {0x01A4, 58, 55, 0},  // 57
    {0x0160, 59, 56, 0},  // 58
    {0x0125, 60, 57, 0},  // 59
    {0x00F6, 61, 58, 0},  // 60
    {0x00CB, 62, 59, 0},  // 61
    {0x00AB, 63, 61, 0},  // 62
    {0x008F, 32, 61, 0},  // 63
    {0x5B12, 65, 65, 1},  // 64
    {0x4D04, 66, 80, 0},  // 65
    {0x412C, 67, 81, 0},  // 66
    {0x37D8, 68, 82, 0},  // 67
    {0x2FE8, 69, 83, 0},  // 68
    {0x293C, 70, 84, 0},  // 69
    {0x2379, 71, 86, 0},  // 70
    {0x1EDF, 72, 87, 0},  // 71
    {0x1AA9, 73, 87, 0},  // 72
    {0x174E, 74, 72, 0},  // 73
    {0x1424, 75, 72, 0},  // 74
    {0x119C, 76, 74, 0},  // 75
    {0x0F6B, 77, 74, 0},  // 76
    {0x0D51, 78, 75, 0},  // 77
    {0x0BB6, 79, 77, 0},  // 78
    {0x0A40, 48, 77, 0},  // 79
    {0x5832, 81, 80, 1},  // 80
    {0x4D1C, 82, 88, 0},  // 81
    {0x438E, 83, 89, 0},  // 82
    {0x3BDD, 84, 90, 0},  // 83
    {0x34EE, 85, 91, 0},  // 84
    {0x2EAE, 86, 92, 0},  // 85
    {0x299A, 87, 93, 0},  // 86
    {0x2516, 71, 86, 0},  // 87
    {0x5570, 89, 88, 1},  // 88
    {0x4CA9, 90, 95, 0},  // 89
    {0x44D9, 91, 96, 0},  // 90
    {0x3E22, 92, 97, 0},  // 91
    {0x3824, 93, 99, 0},  // 92
    {0x32B4, 94, 99, 0},  // 93
    {0x2E17, 86, 93, 0},  // 94
    {0x56A8, 96, 95, 1},  // 95
    {0x4F46, 97, 101, 0},  // 96
    {0x47E5, 98, 102, 0},  // 97
    {0x41CF, 99, 103, 0},  // 98
    {0x3C3D, 100, 104, 0},  // 99
    {0x375E, 93, 99, 0},  // 100
    {0x5231, 102, 105, 0},  // 101
    {0x4C0F, 103, 106, 0},  // 102
    {0x4639, 104, 107, 0},  // 103
    {0x415E, 99, 103, 0},  // 104
    {0x5627, 106, 105, 1},  // 105
    {0x50E7, 107, 108, 0},  // 106
    {0x4B85, 103, 109, 0},  // 107
    {0x5597, 109, 110, 0},  // 108
    {0x504F, 107, 111, 0},  // 109
    {0x5A10, 111, 110, 1},  // 110
    {0x5522, 109, 112, 0},  // 111
    {0x59EB, 111, 112, 1},  // 112
};

// A context's state byte: bit 0 the MPS, bits 1-7 the probability state, so
// that comparing a pixel with the MPS is one exclusive or.
constexpr unsigned kMpsBit = 0x01;
constexpr unsigned kStateShift = 1;
constexpr unsigned kStateBytes = 256;

constexpr std::uint8_t stateByte(unsigned state, unsigned mps) {
    return static_cast<std::uint8_t>(state << kStateShift | mps);
}

// The table re-indexed by state byte, so that the hot path needs no bit
// fiddling: LSZ, and the whole next state byte after an MPS renormalisation
// and after an LPS.
struct StateByteTables {
    std::uint16_t lsz[kStateBytes];
    std::uint8_t afterMps[kStateBytes];
    std::uint8_t afterLps[kStateBytes];
};

constexpr StateByteTables makeStateByteTables() {
    StateByteTables tables{};
    for (unsigned byte = 0; byte < kStateBytes; ++byte) {
        const unsigned state = byte >> kStateShift;
        const unsigned mps = byte & kMpsBit;
        if (state >= kStateCount) {
            // Never reached: states stay within the table.
            tables.lsz[byte] = 1;
            tables.afterMps[byte] = static_cast<std::uint8_t>(byte);
            tables.afterLps[byte] = static_cast<std::uint8_t>(byte);
            continue;
        }
        const ProbabilityState& entry = kProbabilityTable[state];
        tables.lsz[byte] = entry.lsz;
        tables.afterMps[byte] = stateByte(entry.nmps, mps);
        tables.afterLps[byte] = stateByte(entry.nlps, entry.swtch ? (mps ^ kMpsBit) : mps);
    }
    return tables;
}

constexpr StateByteTables kStates = makeStateByteTables();

constexpr std::uint32_t kInitialA = 0x10000;
constexpr std::uint32_t kHalfA = 0x8000;   // A is renormalised back to at least this
constexpr std::uint32_t kInitialCt = 11;
constexpr std::uint32_t kCarryShift = 19;  // C >> 19 is the byte leaving C
constexpr std::uint32_t kCMask = 0x7FFFF;
constexpr std::uint32_t kBitsPerByte = 8;
constexpr std::uint8_t kEscape = 0xFF;
constexpr std::uint8_t kStuffing = 0x00;
constexpr std::uint8_t kStripeEnd = 0x02;  // SDNORM after ESC

constexpr unsigned kAllZeroContext = 0;
constexpr unsigned kAllOneContext = kContextCount - 1;
// Shifting the context one pixel right keeps these bits (they move up by one);
// bits 7, 2 and 0 take the new pixels.
constexpr unsigned kContextKeep = 0x37A;
constexpr unsigned kWordBits = 32;
constexpr std::size_t kWordBytes = 4;

// Appends bytes to the destination as far as they fit.
void appendToDestination(ArithCoder* coder, const std::uint8_t* bytes, std::size_t count) {
    const std::size_t room = coder->destinationCapacity - coder->destinationLength;
    if (count > room) {
        count = room;
        coder->overflowed = true;
    }
    if (count > 0) {
        std::memcpy(coder->destination + coder->destinationLength, bytes, count);
        coder->destinationLength += count;
    }
}

void emitByte(ArithCoder* coder, std::uint8_t byte) {
    if (coder->gatheredCount >= coder->gatheredCapacity) {
        arithDrain(coder);
        if (coder->gatheredCapacity == 0) {
            // No working buffer: straight to the destination.
            appendToDestination(coder, &byte, 1);
            return;
        }
    }
    coder->gathered[coder->gatheredCount++] = byte;
}

// A byte of coded data; 0xFF is followed by a stuffed 0x00 so that it cannot
// be taken for a marker.
void emitDataByte(ArithCoder* coder, std::uint32_t value) {
    const auto byte = static_cast<std::uint8_t>(value & 0xFF);
    emitByte(coder, byte);
    if (byte == kEscape) {
        emitByte(coder, kStuffing);
    }
}

// The held byte goes out, except the very first one, which is the initial
// buffer value and carries no data.
void emitHeldByte(ArithCoder* coder, std::uint32_t value) {
    if (coder->discardNextByte) {
        coder->discardNextByte = false;
        return;
    }
    emitDataByte(coder, value);
}

// The held byte and the stacked 0xFF bytes leave once it is known whether a
// carry reaches them: with a carry the held byte grows by one and the stacked
// bytes become 0x00; without one they go as they are, each 0xFF stuffed.
inline void releaseHeldBytes(ArithCoder* coder, bool carry) {
    if (carry) {
        emitHeldByte(coder, coder->buffer + 1);
        for (; coder->sc > 0; --coder->sc) {
            emitByte(coder, 0x00);
        }
    } else {
        emitHeldByte(coder, coder->buffer);
        for (; coder->sc > 0; --coder->sc) {
            emitByte(coder, kEscape);
            emitByte(coder, kStuffing);
        }
    }
}

// BYTEOUT: the top byte of C leaves; 0xFF bytes are stacked until it is known
// whether a carry will turn them into 0x00.
void byteOut(ArithCoder* coder) {
    const std::uint32_t temp = coder->c >> kCarryShift;
    if (temp == 0xFF) {
        ++coder->sc;
    } else {
        releaseHeldBytes(coder, temp > 0xFF);
        coder->buffer = temp & 0xFF;
    }
    coder->c &= kCMask;
}

// The registers A, C and CT live in locals on the hot path and are stored
// back only around BYTEOUT.
struct Registers {
    std::uint32_t a;
    std::uint32_t c;
    std::uint32_t ct;
};

inline Registers loadRegisters(const ArithCoder* coder) {
    return Registers{coder->a, coder->c, coder->ct};
}

inline void storeRegisters(ArithCoder* coder, const Registers& r) {
    coder->a = r.a;
    coder->c = r.c;
    coder->ct = r.ct;
}

// RENORME for 0 < A < 0x8000, all doublings at once. When CT reaches 0 on
// the way, the rest is done out of line, stopping for BYTEOUT exactly there.
__attribute__((noinline)) Registers renormalizeWithByteOut(ArithCoder* coder, Registers r, std::uint32_t shift) {
    while (shift >= r.ct) {
        r.a <<= r.ct;
        coder->c = r.c << r.ct;
        shift -= r.ct;
        byteOut(coder);
        r.c = coder->c;
        r.ct = kBitsPerByte;
    }
    r.a <<= shift;
    r.c <<= shift;
    r.ct -= shift;
    return r;
}

__attribute__((always_inline)) inline void renormalize(ArithCoder* coder, Registers& r) {
    const std::uint32_t shift = static_cast<std::uint32_t>(__builtin_clz(r.a)) - 16;
    if (shift < r.ct) {
        r.a <<= shift;
        r.c <<= shift;
        r.ct -= shift;
    } else {
        r = renormalizeWithByteOut(coder, r, shift);
    }
}

// ENCODE of one pixel in the context whose state byte is *state. Only bit 0
// of `pixel` counts.
__attribute__((always_inline)) inline void encodePixel(ArithCoder* coder, Registers& r, std::uint8_t* state,
                                                       unsigned pixel) {
    const unsigned byte = *state;
    const std::uint32_t lsz = kStates.lsz[byte];
    r.a -= lsz;
    // Laid out for the usual case: an MPS without renormalisation.
    if (__builtin_expect(((byte ^ pixel) & kMpsBit) == 0, 1)) {
        if (__builtin_expect(r.a < kHalfA, 0)) {
            // CODEMPS with conditional exchange.
            if (r.a < lsz) {
                r.c += r.a;
                r.a = lsz;
            }
            *state = kStates.afterMps[byte];
            renormalize(coder, r);
        }
    } else {
        // CODELPS with conditional exchange.
        if (r.a >= lsz) {
            r.c += r.a;
            r.a = lsz;
        }
        *state = kStates.afterLps[byte];
        renormalize(coder, r);
    }
}

// `count` MPS codings in one context, in batches: each batch is the number of
// codings that take A from its value down below 0x8000, ending with the
// renormalisation that pixel-by-pixel coding would do there.
inline void encodeMpsRun(ArithCoder* coder, Registers& r, std::uint8_t* state, std::size_t count) {
    while (count > 0) {
        const unsigned byte = *state;
        const std::uint32_t lsz = kStates.lsz[byte];
        // Short runs usually end before A needs renormalising: no division.
        if (static_cast<std::uint64_t>(count) * lsz <= r.a - kHalfA) {
            r.a -= static_cast<std::uint32_t>(count) * lsz;
            return;
        }
        // Otherwise `due` codings, the last one renormalising, and the rest
        // of the run goes on from the next state.
        const std::uint32_t due = (r.a - kHalfA) / lsz + 1;
        r.a -= due * lsz;
        count -= due;
        if (r.a < lsz) {
            r.c += r.a;
            r.a = lsz;
        }
        *state = kStates.afterMps[byte];
        renormalize(coder, r);
    }
}

// `count` equal pixels in one context: LPS codings one at a time until the
// MPS sense turns to the pixel (or the run ends), then the rest as a batch.
// Out of line and with the registers passed by value, so that the per-pixel
// path around its calls keeps them in machine registers.
__attribute__((noinline)) Registers encodeRun(ArithCoder* coder, Registers r, std::uint8_t* state, unsigned pixel,
                                              std::size_t count) {
    while (count > 0 && ((*state ^ pixel) & kMpsBit) != 0) {
        encodePixel(coder, r, state, pixel);
        --count;
    }
    encodeMpsRun(coder, r, state, count);
    return r;
}

// The coder reads each row from a copy with zero bytes on both sides, so that
// the 64 pixels around any word are one unaligned load, with the columns
// beyond the row's edges reading as 0.
constexpr std::size_t kRowMargin = 8;

// Pixels of a padded row: 64 around word `word`, namely the last 16 pixels of
// the word before, the word, and the first 16 pixels of the word after. Pixel
// p of the word (-16 <= p < 48) is bit 47 - p.
inline std::uint64_t pixelWindow(const std::uint8_t* row, std::size_t word) {
    std::uint64_t bytes;
    std::memcpy(&bytes, row + word * kWordBytes - 2, sizeof(bytes));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    bytes = __builtin_bswap64(bytes);
#endif
    return bytes;
}

// True when word `word` is 0 in all three rows (byte order does not matter).
inline bool blankInAllRows(const std::uint8_t* current, const std::uint8_t* above, const std::uint8_t* twoAbove,
                           std::size_t word) {
    std::uint32_t c, a, t;
    std::memcpy(&c, current + word * kWordBytes, sizeof(c));
    std::memcpy(&a, above + word * kWordBytes, sizeof(a));
    std::memcpy(&t, twoAbove + word * kWordBytes, sizeof(t));
    return (c | a | t) == 0;
}

// 32 pixels of a window seen from `offset` columns away: bit 31 - i of the
// result is pixel i + offset (-16 <= offset <= 16).
inline std::uint32_t shiftedPixels(std::uint64_t window, int offset) {
    return static_cast<std::uint32_t>(window >> (16 - offset));
}

// The ten-pixel context of pixel `bit` of the word, read directly.
inline unsigned contextAt(std::uint64_t current, std::uint64_t above, std::uint64_t twoAbove, unsigned bit) {
    return static_cast<unsigned>(((twoAbove >> (46 - bit)) & 0x7u) << 7 | ((above >> (45 - bit)) & 0x1Fu) << 2 |
                                 ((current >> (48 - bit)) & 0x3u));
}

// One row (padded) and the two rows above it; zero rows above the band.
struct RowWindow {
    const std::uint8_t* current;
    const std::uint8_t* above;      // row y - 1
    const std::uint8_t* twoAbove;   // row y - 2
    std::size_t words;
};

// A run of equal pixels in the all-0 or all-1 context waiting to be coded.
struct PendingRun {
    unsigned value;
    std::size_t length;
};

inline void codePendingRun(ArithCoder* coder, Registers& r, PendingRun& run) {
    if (run.length > 0) {
        r = encodeRun(coder, r, &coder->contextStates[run.value ? kAllOneContext : kAllZeroContext], run.value,
                      run.length);
        run.length = 0;
    }
}

inline void extendRun(ArithCoder* coder, Registers& r, PendingRun& run, unsigned value, std::size_t length) {
    if (run.value != value) {
        codePendingRun(coder, r, run);
        run.value = value;
    }
    run.length += length;
}

// Number of leading zero bits of `bits`, 32 when it is 0, without a branch.
inline unsigned leadingZeros(std::uint32_t bits) {
    return static_cast<unsigned>(__builtin_clzll((static_cast<std::uint64_t>(bits) << 32) | 0xFFFFFFFFu));
}

// Length of the leading run of set bits of `bits`.
inline unsigned leadingOnes(std::uint32_t bits) {
    return leadingZeros(~bits);
}

// The set bits of `bits` that belong to runs of at least 16 set bits.
inline std::uint32_t longRuns(std::uint32_t bits) {
    std::uint32_t starts = bits & (bits << 1);  // bit i: bits i and i + 1 set (counting from the top)
    starts &= starts << 2;
    starts &= starts << 4;
    starts &= starts << 8;                      // bits i to i + 15 set
    std::uint32_t covered = starts | (starts >> 1);
    covered |= covered >> 2;
    covered |= covered >> 4;
    covered |= covered >> 8;
    return covered;
}

// The leading run of set bits of `bits` (first pixels of the word).
inline std::uint32_t leadingRun(std::uint32_t bits) {
    const unsigned length = leadingOnes(bits);
    return length == 0 ? 0 : ~0u << (kWordBits - length);
}

// The trailing run of set bits of `bits` (last pixels of the word).
inline std::uint32_t trailingRun(std::uint32_t bits) {
    return bits & ~(bits + 1);
}

// Eight bits, top bit first, spread to the low bits of eight bytes, byte j
// (bits 8j to 8j + 7) taking bit 7 - j: the multiplication places copies of
// the byte 9 bits apart, which puts bit 7 - j at bit 8j + 7.
constexpr std::uint64_t spreadBits(std::uint32_t byte) {
    return ((byte * 0x8040201008040201ull) >> 7) & 0x0101010101010101ull;
}

struct SpreadTable {
    std::uint64_t bytes[256];
};

constexpr SpreadTable makeSpreadTable() {
    SpreadTable table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        table.bytes[byte] = spreadBits(byte);
    }
    return table;
}

constexpr SpreadTable kSpread = makeSpreadTable();

// For each pixel i of a word, the bits that enter the context when moving on
// to pixel i + 1: (i + 2, y - 2) at bit 7, (i + 3, y - 1) at bit 2 and pixel
// i itself at bit 0 (which is also the pixel to code).
inline void spreadEnteringPixels(std::uint32_t twoAboveAhead, std::uint32_t aboveAhead, std::uint32_t pixels,
                                 std::uint8_t* entering) {
    const auto group = [&](unsigned shift, std::uint8_t* to) {
        std::uint64_t bytes = kSpread.bytes[(twoAboveAhead >> shift) & 0xFFu] << 7 |
                              kSpread.bytes[(aboveAhead >> shift) & 0xFFu] << 2 |
                              kSpread.bytes[(pixels >> shift) & 0xFFu];
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        bytes = __builtin_bswap64(bytes);
#endif
        std::memcpy(to, &bytes, sizeof(bytes));
    };
    group(24, entering);
    group(16, entering + 8);
    group(8, entering + 16);
    group(0, entering + 24);
}

// Codes one row, 32 pixels at a time. Per word, the pixels that are 0 in the
// all-0 context or 1 in the all-1 context ("quiet" pixels) are found with a
// few word operations; runs of them, across words, are coded in batches, and
// the other pixels one by one with the context updated by shift and mask.
void encodeRow(ArithCoder* coder, Registers& registers, const RowWindow& rows) {
    // A local copy whose address never leaves this function stays in
    // machine registers.
    Registers r = registers;
    std::uint8_t* states = coder->contextStates;
    const std::size_t words = rows.words;
    PendingRun run{0, 0};

    std::size_t word = 0;
    while (word < words) {
        const std::uint64_t current = pixelWindow(rows.current, word);
        const std::uint64_t above = pixelWindow(rows.above, word);
        const std::uint64_t twoAbove = pixelWindow(rows.twoAbove, word);

        // Each pixel together with its ten context pixels: any of them set,
        // all of them set.
        const std::uint32_t c0 = shiftedPixels(current, 0), c1 = shiftedPixels(current, -1),
                            c2 = shiftedPixels(current, -2);
        const std::uint32_t a0 = shiftedPixels(above, -2), a1 = shiftedPixels(above, -1), a2 = shiftedPixels(above, 0),
                            a3 = shiftedPixels(above, 1), a4 = shiftedPixels(above, 2);
        const std::uint32_t t0 = shiftedPixels(twoAbove, -1), t1 = shiftedPixels(twoAbove, 0),
                            t2 = shiftedPixels(twoAbove, 1);
        const std::uint32_t anyQuietZero = ~((c0 | c1 | c2) | (a0 | a1 | a2 | a3 | a4) | (t0 | t1 | t2));
        const std::uint32_t anyQuietOne = (c0 & c1 & c2) & (a0 & a1 & a2 & a3 & a4) & (t0 & t1 & t2);

        if (anyQuietZero == 0xFFFFFFFFu) {
            // A blank word: it and the words after it that are blank in all
            // three rows, and whose next word is blank too (or past the
            // edge), are quiet throughout.
            std::size_t end = word + 1;
            while (end < words && blankInAllRows(rows.current, rows.above, rows.twoAbove, end)) {
                ++end;
            }
            const std::size_t quietEnd = end == words ? words : end - 1;
            const std::size_t next = quietEnd > word ? quietEnd : word + 1;
            extendRun(coder, r, run, 0, (next - word) * kWordBits);
            word = next;
            continue;
        }
        // Quiet stretches inside a word cost more in switching between
        // batches and single pixels than they save: quiet 0 pixels are
        // batched at the ends of the word, where they may join those of the
        // words beside it, quiet 1 pixels (dark areas) in long stretches.
        const std::uint32_t quietZero = leadingRun(anyQuietZero) | trailingRun(anyQuietZero);
        const std::uint32_t quietOne = longRuns(anyQuietOne);
        const std::uint32_t pixels = c0;
        std::uint8_t entering[kWordBits];
        spreadEnteringPixels(shiftedPixels(twoAbove, 2), shiftedPixels(above, 3), pixels, entering);
        unsigned bit = 0;
        while (bit < kWordBits) {
            const unsigned zeros = leadingOnes(quietZero << bit);
            if (zeros > 0) {
                extendRun(coder, r, run, 0, zeros);
                bit += zeros;
                continue;
            }
            const unsigned ones = leadingOnes(quietOne << bit);
            if (ones > 0) {
                extendRun(coder, r, run, 1, ones);
                bit += ones;
                continue;
            }
            // Pixels one by one up to the next quiet pixel.
            codePendingRun(coder, r, run);
            const std::uint32_t quietAhead = (quietZero | quietOne) << bit;
            const unsigned end = std::min(bit + leadingZeros(quietAhead), kWordBits);
            // The context is carried as its bits that stay for the next pixel,
            // before their shift: the next context is then kept * 2 + the
            // entering bits (no carry, one instruction), and the bits kept
            // from it one mask. Pointer-sized, so that it indexes the states
            // without widening.
            std::size_t kept = contextAt(current, above, twoAbove, bit);
            std::size_t context = kept;
            kept &= kContextKeep >> 1;
            const std::uint8_t* const stop = entering + end;
            for (const std::uint8_t* next = entering + bit; next != stop; ++next) {
                const std::size_t enteringBits = *next;
                encodePixel(coder, r, &states[context], static_cast<unsigned>(enteringBits));
                context = kept * 2 + enteringBits;
                kept = context & (kContextKeep >> 1);
            }
            bit = end;
        }
        ++word;
    }
    codePendingRun(coder, r, run);
    registers = r;
}

}  // namespace

void arithEncoderInit(ArithCoder* coder, std::uint8_t* gathered, std::size_t gatheredCapacity,
                      std::uint8_t* destination, std::size_t destinationCapacity) {
    coder->a = kInitialA;
    coder->c = 0;
    coder->ct = kInitialCt;
    coder->sc = 0;
    coder->buffer = 0;
    coder->discardNextByte = true;
    std::memset(coder->contextStates, 0, sizeof(coder->contextStates));
    coder->gathered = gathered;
    coder->gatheredCount = 0;
    coder->gatheredCapacity = gathered == nullptr ? 0 : gatheredCapacity;
    coder->destination = destination;
    coder->destinationLength = 0;
    coder->destinationCapacity = destination == nullptr ? 0 : destinationCapacity;
    coder->overflowed = false;
}

void arithEncode(ArithCoder* coder, unsigned context, unsigned pixel) {
    Registers r = loadRegisters(coder);
    encodePixel(coder, r, &coder->contextStates[context % kContextCount], pixel & 1u);
    storeRegisters(coder, r);
}

void arithEncodeRun(ArithCoder* coder, unsigned context, unsigned pixel, std::size_t count) {
    Registers r = loadRegisters(coder);
    r = encodeRun(coder, r, &coder->contextStates[context % kContextCount], pixel & 1u, count);
    storeRegisters(coder, r);
}

bool arithDrain(ArithCoder* coder) {
    appendToDestination(coder, coder->gathered, coder->gatheredCount);
    coder->gatheredCount = 0;
    return !coder->overflowed;
}

bool arithEncoderFinish(ArithCoder* coder) {
    // FLUSH: pick the value in [C, C + A) with the most trailing zero bits
    // among those with the low 16 bits clear, or the one with just bit 15 set.
    std::uint32_t temp = (coder->a - 1 + coder->c) & 0xFFFF0000u;
    coder->c = temp < coder->c ? temp + kHalfA : temp;
    coder->c <<= coder->ct;
    releaseHeldBytes(coder, coder->c >= (1u << 27));
    const std::uint32_t high = (coder->c >> kCarryShift) & 0xFF;
    const std::uint32_t middle = (coder->c >> 11) & 0xFF;
    if (high != 0 || middle != 0) {
        emitDataByte(coder, high);
        if (middle != 0) {
            emitDataByte(coder, middle);
        }
    }
    emitByte(coder, kEscape);
    emitByte(coder, kStripeEnd);
    return arithDrain(coder);
}

int encodeBand(const BandRequest* request, std::uint32_t* codedLength) {
    if (request == nullptr || codedLength == nullptr || request->bitmap == nullptr || request->output == nullptr ||
        request->wordsPerRow == 0 || request->rows == 0) {
        return kEncodeBadRequest;
    }
    const std::uint64_t words = request->wordsPerRow;
    const std::uint64_t rows = request->rows;
    if (words > kMaxBandBytes / kWordBytes / rows) {
        return kEncodeBadRequest;
    }
    const std::uint64_t rowBytes = words * kWordBytes;
    const std::uint64_t bandBytes = rowBytes * rows;
    // Per row at most two BYTEOUTs per pixel (16 doublings of A per coding),
    // each at most two bytes; stacked 0xFF bytes beyond that are drained early.
    const std::uint64_t gatherBytes = words * kWordBits * 4 + 64;
    const std::uint64_t paddedRowBytes = rowBytes + 2 * kRowMargin;
    constexpr unsigned kPaddedRows = 3;
    if (bandBytes > std::numeric_limits<std::size_t>::max() ||
        gatherBytes + kPaddedRows * paddedRowBytes > std::numeric_limits<std::size_t>::max()) {
        return kEncodeBadRequest;
    }
    // The working buffer for one row's coded bytes, then three padded rows
    // used in turn for the current row and the two above it; they start
    // zero, standing for the rows above the band.
    auto* work = static_cast<std::uint8_t*>(
        std::calloc(1, static_cast<std::size_t>(gatherBytes + kPaddedRows * paddedRowBytes)));
    if (work == nullptr) {
        return kEncodeBadRequest;
    }
    std::uint8_t* padded[kPaddedRows];
    for (unsigned i = 0; i < kPaddedRows; ++i) {
        padded[i] = work + gatherBytes + i * paddedRowBytes + kRowMargin;
    }

    ArithCoder coder;
    arithEncoderInit(&coder, work, static_cast<std::size_t>(gatherBytes), request->output,
                     static_cast<std::size_t>(bandBytes));
    Registers r = loadRegisters(&coder);
    bool fits = true;
    for (std::uint64_t y = 0; y < rows && fits; ++y) {
        // Row y goes into the copy that held row y - 3, no longer needed.
        std::uint8_t* copy = padded[y % kPaddedRows];
        std::memcpy(copy, request->bitmap + y * rowBytes, static_cast<std::size_t>(rowBytes));
        const RowWindow window{copy, padded[(y + 2) % kPaddedRows], padded[(y + 1) % kPaddedRows],
                               static_cast<std::size_t>(words)};
        encodeRow(&coder, r, window);
        fits = arithDrain(&coder);
    }
    storeRegisters(&coder, r);
    if (fits) {
        fits = arithEncoderFinish(&coder);
    }
    std::free(work);
    if (!fits) {
        return kEncodeTooLarge;
    }
    *codedLength = static_cast<std::uint32_t>(coder.destinationLength);
    return kEncodeCoded;
}
