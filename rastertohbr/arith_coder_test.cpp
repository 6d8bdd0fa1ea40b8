// The band coder against the values the coding standard publishes, against a
// plain pixel-by-pixel coder written here from the coding steps alone, and
// against an independent decoder (jbigkit), which must give back every pixel.
#include "arith_coder.h"
#include "decoder/band_decoder.h"
#include "test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Reference coder: one pixel at a time, one doubling at a time, bytes into a
// vector without limit.

struct ReferenceState {
    // Size of the less probable symbol's share of the interval; encode subtracts it from A before
    // choosing which part to keep.
    std::uint16_t lsz;
    // Next state after a more probable symbol that forces a renormalization; an MPS that leaves A
    // at 0x8000 or above keeps the state.
    std::uint8_t nmps;
    // Next state after every less probable symbol.
    std::uint8_t nlps;
    // 1 means a less probable symbol in this state also flips the context's MPS.
    std::uint8_t swtch;
};

// Indexed by a context's state, 0 to 112; each nmps and nlps entry is itself an index into this
// table.
constexpr ReferenceState kReferenceTable[113] = {
    {0x5A1D, 1, 1, 1}, {0x2586, 2, 14, 0}, {0x1114, 3, 16, 0}, {0x080B, 4, 18, 0},
    {0x03D8, 5, 20, 0}, {0x01DA, 6, 23, 0}, {0x00E5, 7, 25, 0}, {0x006F, 8, 28, 0},
    {0x0036, 9, 30, 0}, {0x001A, 10, 33, 0}, {0x000D, 11, 35, 0}, {0x0006, 12, 9, 0},
    {0x0003, 13, 10, 0}, {0x0001, 13, 12, 0}, {0x5A7F, 15, 15, 1}, {0x3F25, 16, 36, 0},
    {0x2CF2, 17, 38, 0}, {0x207C, 18, 39, 0}, {0x17B9, 19, 40, 0}, {0x1182, 20, 42, 0},
    {0x0CEF, 21, 43, 0}, {0x09A1, 22, 45, 0}, {0x072F, 23, 46, 0}, {0x055C, 24, 48, 0},
    {0x0406, 25, 49, 0}, {0x0303, 26, 51, 0}, {0x0240, 27, 52, 0}, {0x01B1, 28, 54, 0},
    {0x0144, 29, 56, 0}, {0x00F5, 30, 57, 0}, {0x00B7, 31, 59, 0}, {0x008A, 32, 60, 0},
    {0x0068, 33, 62, 0}, {0x004E, 34, 63, 0}, {0x003B, 35, 32, 0}, {0x002C, 9, 33, 0},
    {0x5AE1, 37, 37, 1}, {0x484C, 38, 64, 0}, {0x3A0D, 39, 65, 0}, {0x2EF1, 40, 67, 0},
    {0x261F, 41, 68, 0}, {0x1F33, 42, 69, 0}, {0x19A8, 43, 70, 0}, {0x1518, 44, 72, 0},
    {0x1177, 45, 73, 0}, {0x0E74, 46, 74, 0}, {0x0BFB, 47, 75, 0}, {0x09F8, 48, 77, 0},
    {0x0861, 49, 78, 0}, {0x0706, 50, 79, 0}, {0x05CD, 51, 48, 0}, {0x04DE, 52, 50, 0},
    {0x040F, 53, 50, 0}, {0x0363, 54, 51, 0}, {0x02D4, 55, 52, 0}, {0x025C, 56, 53, 0},
    {0x01F8, 57, 54, 0}, {0x01A4, 58, 55, 0}, {0x0160, 59, 56, 0}, {0x0125, 60, 57, 0},
    {0x00F6, 61, 58, 0}, {0x00CB, 62, 59, 0}, {0x00AB, 63, 61, 0}, {0x008F, 32, 61, 0},
    {0x5B12, 65, 65, 1}, {0x4D04, 66, 80, 0}, {0x412C, 67, 81, 0}, {0x37D8, 68, 82, 0},
    {0x2FE8, 69, 83, 0}, {0x293C, 70, 84, 0}, {0x2379, 71, 86, 0}, {0x1EDF, 72, 87, 0},
    {0x1AA9, 73, 87, 0}, {0x174E, 74, 72, 0}, {0x1424, 75, 72, 0}, {0x119C, 76, 74, 0},
    {0x0F6B, 77, 74, 0}, {0x0D51, 78, 75, 0}, {0x0BB6, 79, 77, 0}, {0x0A40, 48, 77, 0},
    {0x5832, 81, 80, 1}, {0x4D1C, 82, 88, 0}, {0x438E, 83, 89, 0}, {0x3BDD, 84, 90, 0},
    {0x34EE, 85, 91, 0}, {0x2EAE, 86, 92, 0}, {0x299A, 87, 93, 0}, {0x2516, 71, 86, 0},
    {0x5570, 89, 88, 1}, {0x4CA9, 90, 95, 0}, {0x44D9, 91, 96, 0}, {0x3E22, 92, 97, 0},
    {0x3824, 93, 99, 0}, {0x32B4, 94, 99, 0}, {0x2E17, 86, 93, 0}, {0x56A8, 96, 95, 1},
    {0x4F46, 97, 101, 0}, {0x47E5, 98, 102, 0}, {0x41CF, 99, 103, 0}, {0x3C3D, 100, 104, 0},
    {0x375E, 93, 99, 0}, {0x5231, 102, 105, 0}, {0x4C0F, 103, 106, 0}, {0x4639, 104, 107, 0},
    {0x415E, 99, 103, 0}, {0x5627, 106, 105, 1}, {0x50E7, 107, 108, 0}, {0x4B85, 103, 109, 0},
    {0x5597, 109, 110, 0}, {0x504F, 107, 111, 0}, {0x5A10, 111, 110, 1}, {0x5522, 109, 112, 0},
    {0x59EB, 111, 112, 1},
};

// Straightforward coder kept apart from the one under test: per-context state and MPS arrays, the
// registers A, C and CT, a held byte with a count of stacked 0xFF bytes for late carries, and an
// unbounded byte vector. encode must be called for every pixel before finish, which is meant to be
// called once.
class ReferenceCoder {
public:
    // Worked case from the initial state 0 (LSZ 0x5A1D): an MPS leaves A at 0x10000 - 0x5A1D =
    // 0xA5E3, still at least 0x8000, so nothing else changes; an LPS there adds 0xA5E3 to C, sets
    // A to 0x5A1D, flips the MPS, moves to state 1 and doubles A once to 0xB43A.
    void encode(unsigned context, unsigned pixel) {
        const ReferenceState& entry = kReferenceTable[state_[context]];
        a_ -= entry.lsz;
        if (pixel != mps_[context]) {
            // Conditional exchange: when the remainder is not smaller than LSZ, the LPS takes the
            // upper part of the interval and the smaller LSZ becomes the new size.
            if (a_ >= entry.lsz) {
                c_ += a_;
                a_ = entry.lsz;
            }
            if (entry.swtch == 1) {
                mps_[context] = static_cast<std::uint8_t>(1 - mps_[context]);
            }
            state_[context] = entry.nlps;
            renormalize();
        } else if (a_ < 0x8000) {
            // Here the MPS subinterval would be smaller than LSZ, so the two are exchanged and the
            // MPS keeps the larger LSZ part.
            if (a_ < entry.lsz) {
                c_ += a_;
                a_ = entry.lsz;
            }
            state_[context] = entry.nmps;
            renormalize();
        }
    }

    // FLUSH and the stripe end marker; returns every byte of the coding.
    Bytes finish() {
        // Picks the value in [C, C + A) with the most trailing zero bits so that as few bytes as
        // possible are needed to end the coding.
        std::uint32_t temp = (a_ - 1 + c_) & 0xFFFF0000u;
        c_ = temp < c_ ? temp + 0x8000 : temp;
        // Moves the last partial byte up into the byte position that byteOut reads (bits 19 to
        // 26).
        c_ <<= ct_;
        // Bit 27 set means the flush produced a carry into the held byte.
        if (c_ >= (1u << 27)) {
            // With the carry the held byte grows by one and every stacked 0xFF rolls over to 0x00,
            // which needs no stuffing.
            sendHeld(buffer_ + 1);
            for (; sc_ > 0; --sc_) {
                bytes_.push_back(0x00);
            }
        } else {
            // No carry: the held byte goes out unchanged and each stacked 0xFF is sent with its
            // stuffing 0x00.
            sendHeld(buffer_);
            for (; sc_ > 0; --sc_) {
                bytes_.push_back(0xFF);
                bytes_.push_back(0x00);
            }
        }
        const std::uint32_t h = (c_ >> 19) & 0xFF;
        const std::uint32_t m = (c_ >> 11) & 0xFF;
        // The two remaining bytes are sent only while non-zero, so trailing zero bytes are left
        // out; if only m is non-zero, a zero h still goes first to keep m in place.
        if (h != 0 || m != 0) {
            sendData(h);
            if (m != 0) {
                sendData(m);
            }
        }
        // The marker is pushed directly so it escapes the stuffing in sendData.
        bytes_.push_back(0xFF);
        bytes_.push_back(0x02);
        return bytes_;
    }

private:
    void renormalize() {
        // Doubles A and C until A is at least 0x8000 again; every eighth shift (the first after
        // 11) a byte is due to leave C.
        do {
            a_ <<= 1;
            c_ <<= 1;
            --ct_;
            if (ct_ == 0) {
                byteOut();
                ct_ = 8;
            }
        } while (a_ < 0x8000);
    }

    void byteOut() {
        // Bits 19 and up of C: the byte about to leave, with bit 8 of temp being a carry into the
        // held byte.
        const std::uint32_t temp = c_ >> 19;
        if (temp > 0xFF) {
            // Carry: held byte plus one goes out, stacked 0xFF bytes become 0x00, and the new byte
            // is held without its carry bit.
            sendHeld(buffer_ + 1);
            for (; sc_ > 0; --sc_) {
                bytes_.push_back(0x00);
            }
            buffer_ = temp & 0xFF;
        } else if (temp == 0xFF) {
            // A 0xFF is not sent yet, since a later carry would turn it into 0x00 and add one to
            // the byte held before it.
            ++sc_;
        } else {
            sendHeld(buffer_);
            for (; sc_ > 0; --sc_) {
                bytes_.push_back(0xFF);
                bytes_.push_back(0x00);
            }
            buffer_ = temp;
        }
        // Keeps the 19 bits still being coded; the byte just taken out of C is now held or
        // stacked.
        c_ &= 0x7FFFF;
    }

    void sendHeld(std::uint32_t value) {
        // The first held byte is only the initial buffer_ value, not coded data, so it is dropped.
        if (first_) {
            first_ = false;
            return;
        }
        sendData(value);
    }

    void sendData(std::uint32_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value));
        // Stuffing 0x00 after every data 0xFF keeps the coded data from containing anything that
        // reads as a marker.
        if ((value & 0xFF) == 0xFF) {
            bytes_.push_back(0x00);
        }
    }

    // INITENC values: full interval, empty code register and 11 shifts before the first byte
    // leaves C.
    std::uint32_t a_ = 0x10000;
    std::uint32_t c_ = 0;
    int ct_ = 11;
    std::uint32_t sc_ = 0;
    std::uint32_t buffer_ = 0;
    bool first_ = true;
    // Every context starts in state 0 with MPS 0.
    std::uint8_t state_[1024] = {};
    std::uint8_t mps_[1024] = {};
    Bytes bytes_;
};

// A band as the coder takes it: rows of `words` big-endian 32-bit words.
struct Band {
    std::uint32_t words = 0;
    std::uint32_t rows = 0;
    Bytes bits;

    std::size_t rowBytes() const { return static_cast<std::size_t>(words) * 4; }
    unsigned width() const { return words * 32; }
    // Pixels outside the band read as 0, so the template sees white beyond every edge, above the
    // first row included.
    unsigned pixel(long x, long y) const {
        if (x < 0 || y < 0 || x >= static_cast<long>(width()) || y >= static_cast<long>(rows)) {
            return 0;
        }
        const std::uint8_t byte = bits[static_cast<std::size_t>(y) * rowBytes() + static_cast<std::size_t>(x) / 8];
        // Pixel x sits in byte x / 8 at bit 7 - x % 8, most significant first, which is why
        // big-endian words can be indexed bytewise.
        return (byte >> (7 - x % 8)) & 1u;
    }
    void set(unsigned x, unsigned y, unsigned value) {
        std::uint8_t& byte = bits[static_cast<std::size_t>(y) * rowBytes() + x / 8];
        const auto mask = static_cast<std::uint8_t>(0x80u >> (x % 8));
        // Clears or sets just the one bit, leaving the other seven pixels of the byte as they
        // were.
        byte = static_cast<std::uint8_t>(value ? (byte | mask) : (byte & ~mask));
    }
};

Band makeBand(std::uint32_t words, std::uint32_t rows, std::uint8_t fill = 0) {
    Band band;
    band.words = words;
    band.rows = rows;
    // Every byte of the band gets the same fill, so 0xFF gives an all-dot band.
    band.bits.assign(band.rowBytes() * rows, fill);
    return band;
}

Bytes referenceCoding(const Band& band) {
    ReferenceCoder coder;
    for (long y = 0; y < static_cast<long>(band.rows); ++y) {
        for (long x = 0; x < static_cast<long>(band.width()); ++x) {
            // Ten template pixels: three from two rows up (bits 9 to 7), five from the row above
            // (6 to 2), two to the left (1, 0), giving 0 to 1023; a pixel whose only dot is
            // directly above gets 1 << 4 = 16.
            const unsigned context =
                band.pixel(x - 1, y - 2) << 9 | band.pixel(x, y - 2) << 8 | band.pixel(x + 1, y - 2) << 7 |
                band.pixel(x - 2, y - 1) << 6 | band.pixel(x - 1, y - 1) << 5 | band.pixel(x, y - 1) << 4 |
                band.pixel(x + 1, y - 1) << 3 | band.pixel(x + 2, y - 1) << 2 | band.pixel(x - 2, y) << 1 |
                band.pixel(x - 1, y);
            coder.encode(context, band.pixel(x, y));
        }
    }
    return coder.finish();
}

struct Coded {
    int status = 0;
    std::uint32_t length = 0;
    // Sized as the raw band, as encodeBand requires, so bytes beyond the coded length can be
    // checked too.
    Bytes output;  // the whole output buffer (raw band size)
    Bytes data() const { return Bytes(output.begin(), output.begin() + length); }
};

Coded fastCoding(const Band& band) {
    Coded coded;
    // Pre-filled so that bytes encodeBand never wrote stay 0xA5 and can be told apart.
    coded.output.assign(band.bits.size(), 0xA5);
    BandRequest request{band.words, band.rows, band.bits.data(), coded.output.data()};
    // Sentinel that expectMatchesReference and the too-large tests look for to see the length was
    // left untouched.
    coded.length = 0xDEADBEEF;
    coded.status = encodeBand(&request, &coded.length);
    return coded;
}

// Decodes a coded band with jbigkit, framed as hbrdecode frames every band
// it reads back. Returns the decoded rows or an empty vector.
Bytes jbigDecode(const Band& band, const Bytes& coded) {
    Bytes image;
    std::string why;
    // The row size passed is words * 4 bytes, the same layout the bitmap uses.
    if (!hbrdecode::decodeCodedBand(coded.data(), coded.size(), band.words * 4, band.rows, &image,
                                    &why)) {
        // On a decoding failure the empty result makes the caller's size assertion fail with its
        // band number.
        image.clear();
    }
    return image;
}

// ---------------------------------------------------------------------------
// Bands of the kinds a page produces, and some that only a hostile job would.

enum class Pattern { Random, AllZero, AllOne, RowStripes, ColumnStripes, Text, InverseText, Halftone, EdgeDots };
// Every Pattern enumerator once and in declaration order, so static_cast<int> of a pattern in a
// label names it.
constexpr Pattern kPatterns[] = {Pattern::Random,        Pattern::AllZero, Pattern::AllOne,
                                 Pattern::RowStripes,    Pattern::ColumnStripes, Pattern::Text,
                                 Pattern::InverseText,   Pattern::Halftone, Pattern::EdgeDots};

void drawStrokes(Band& band, std::mt19937& rng, unsigned ink) {
    const unsigned width = band.width();
    // Stroke count grows with the band area: a 160 word by 256 row band (5120 x 256 pixels) draws
    // 1 to 2186 strokes.
    const unsigned strokes = 1 + static_cast<unsigned>(rng() % (2 + width * band.rows / 600));
    for (unsigned s = 0; s < strokes; ++s) {
        const unsigned x0 = static_cast<unsigned>(rng() % width);
        const unsigned y0 = static_cast<unsigned>(rng() % band.rows);
        const bool horizontal = rng() % 2 == 0;
        const unsigned thickness = 1 + static_cast<unsigned>(rng() % 5);
        const unsigned length = 1 + static_cast<unsigned>(rng() % 60);
        const unsigned w = horizontal ? length : thickness;
        const unsigned h = horizontal ? thickness : length;
        // Each stroke is a rectangle cut off at the right and bottom edges of the band by the two
        // std::min bounds.
        for (unsigned y = y0; y < std::min(band.rows, y0 + h); ++y) {
            for (unsigned x = x0; x < std::min(width, x0 + w); ++x) {
                band.set(x, y, ink);
            }
        }
    }
}

Band generateBand(std::mt19937& rng, Pattern pattern, std::uint32_t words, std::uint32_t rows) {
    Band band = makeBand(words, rows);
    const unsigned width = band.width();
    switch (pattern) {
    case Pattern::Random: {
        // Densities near 0 and 1 give long runs in one context; those near 0.5 give noise that
        // often codes larger than the raw band and takes the too-large path.
        static constexpr double kDensities[] = {0.002, 0.05, 0.3, 0.5, 0.7, 0.95, 0.998};
        std::bernoulli_distribution dot(kDensities[rng() % std::size(kDensities)]);
        for (unsigned y = 0; y < rows; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                band.set(x, y, dot(rng) ? 1 : 0);
            }
        }
        break;
    }
    case Pattern::AllZero:
        break;
    case Pattern::AllOne:
        std::fill(band.bits.begin(), band.bits.end(), 0xFF);
        break;
    case Pattern::RowStripes: {
        // Period of 1 to 4 rows: whole rows alternate between all dots and blank.
        const unsigned period = 1 + static_cast<unsigned>(rng() % 4);
        for (unsigned y = 0; y < rows; ++y) {
            if ((y / period) % 2 == 0) {
                std::fill_n(band.bits.begin() + static_cast<long>(y * band.rowBytes()), band.rowBytes(), 0xFF);
            }
        }
        break;
    }
    case Pattern::ColumnStripes: {
        // Periods of 1 to 40 columns, most not dividing 32, so stripe edges fall at changing
        // places inside words and across word boundaries.
        const unsigned period = 1 + static_cast<unsigned>(rng() % 40);
        for (unsigned y = 0; y < rows; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                band.set(x, y, (x / period) % 2);
            }
        }
        break;
    }
    case Pattern::Text:
        drawStrokes(band, rng, 1);
        break;
    case Pattern::InverseText:
        std::fill(band.bits.begin(), band.bits.end(), 0xFF);
        drawStrokes(band, rng, 0);
        break;
    case Pattern::Halftone: {
        static constexpr unsigned kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        // Random starting grey of 0 to 16, wrapping back to 0 as it rises across the width.
        const unsigned start = static_cast<unsigned>(rng() % 17);
        for (unsigned y = 0; y < rows; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                const unsigned grey = (start + x * 17 / std::max(1u, width)) % 17;
                // A dot where the 4x4 threshold is below the grey level: grey 0 leaves the cell
                // blank and grey 16 fills all 16 of its pixels.
                band.set(x, y, kBayer[y % 4][x % 4] < grey ? 1 : 0);
            }
        }
        break;
    }
    case Pattern::EdgeDots:
        for (unsigned y = 0; y < rows; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                const unsigned column = x % 32;
                // Dots, each with chance one in three, only in columns 0, 1 and 31 of each word
                // and in the band's last column, where the template reaches across word boundaries
                // and off the right edge.
                if ((column == 0 || column == 31 || column == 1 || x + 1 == width) && rng() % 3 == 0) {
                    band.set(x, y, 1);
                }
            }
        }
        break;
    }
    return band;
}

// Mostly small bands, so that thousands run in seconds, with some up to the
// largest the filter codes (160 words by 256 rows).
std::uint32_t pickSize(std::mt19937& rng, std::uint32_t small, std::uint32_t medium, std::uint32_t largest) {
    // 75 draws in 100 pick from 1 to small, 20 from 1 to medium and 5 from 1 to largest.
    const unsigned draw = static_cast<unsigned>(rng() % 100);
    if (draw < 75) {
        return 1 + static_cast<std::uint32_t>(rng() % small);
    }
    if (draw < 95) {
        return 1 + static_cast<std::uint32_t>(rng() % medium);
    }
    return 1 + static_cast<std::uint32_t>(rng() % largest);
}

void expectMatchesReference(const Band& band, const std::string& label) {
    const Bytes expected = referenceCoding(band);
    const Coded coded = fastCoding(band);
    // A reference coding exactly the raw band size still counts as fitting.
    if (expected.size() <= band.bits.size()) {
        ASSERT_EQ(coded.status, kEncodeCoded) << label;
        ASSERT_EQ(coded.length, expected.size()) << label;
        ASSERT_EQ(coded.data(), expected) << label;
    } else {
        ASSERT_EQ(coded.status, kEncodeTooLarge) << label;
        ASSERT_EQ(coded.length, 0xDEADBEEFu) << label;
        // The output is filled with the start of the coding.
        ASSERT_TRUE(std::equal(coded.output.begin(), coded.output.end(), expected.begin())) << label;
    }
}

// ---------------------------------------------------------------------------

TEST(EncodeBand, CodesKnownUniformBands) {
    struct Case {
        std::uint32_t words;
        std::uint32_t rows;
        std::uint8_t fill;
        Bytes expected;
    };
    // Pinned codings of blank and all-dot bands; each is checked against both coders.
    const Case cases[] = {
        {1, 1, 0x00, {0x50, 0xFF, 0x02}},
        {1, 1, 0xFF, {0xEC, 0xFF, 0x02}},
        {16, 32, 0x00, {0x4B, 0xD0, 0xFF, 0x02}},
        {160, 256, 0x00, {0x4B, 0xC6, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x02}},
    };
    for (const Case& c : cases) {
        const Band band = makeBand(c.words, c.rows, c.fill);
        const std::string label = std::to_string(c.words) + " words x " + std::to_string(c.rows) + " rows";
        const Coded coded = fastCoding(band);
        ASSERT_EQ(coded.status, kEncodeCoded) << label;
        EXPECT_EQ(hex(coded.data()), hex(c.expected)) << label;
        EXPECT_EQ(hex(referenceCoding(band)), hex(c.expected)) << label;
    }
}

// The arithmetic coder test of T.82 clause 7.1: 256 symbols in two contexts.
TEST(ArithCoder, CodesTheStandardTestSequence) {
    static constexpr std::uint16_t kPixels[16] = {0x05E0, 0x0000, 0x8B00, 0x01C4, 0x1700, 0x0034, 0x7FFF, 0x1A3F,
                                                  0x951B, 0x05D8, 0x1D17, 0xE770, 0x0000, 0x0000, 0x0656, 0x0E6A};
    static constexpr std::uint16_t kContexts[16] = {0x0FE0, 0x0000, 0x0F00, 0x00F0, 0xFF00, 0x0000, 0x0000, 0x0000,
                                                    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000};
    const Bytes expected = {0x69, 0x89, 0x99, 0x5C, 0x32, 0xEA, 0xFA, 0xA0, 0xD5, 0xFF, 0x00, 0x52,
                            0x7F, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F,
                            0xFF, 0x00, 0x2D, 0x20, 0x82, 0x91, 0x00, 0x00, 0xFF, 0x02};

    // With room for the whole coding, with a one-byte working buffer so that
    // every byte goes through an early drain, and with none at all.
    for (std::size_t gatherSize : {std::size_t{64}, std::size_t{1}, std::size_t{0}}) {
        // A vector of size 0 passes a working buffer of size 0, the case where every byte goes
        // straight to the destination.
        Bytes gathered(gatherSize);
        // 64 bytes holds the 34 expected, so this test never meets an overflow.
        Bytes output(64, 0);
        ArithCoder coder;
        arithEncoderInit(&coder, gathered.data(), gathered.size(), output.data(), output.size());
        ReferenceCoder reference;
        for (unsigned i = 0; i < 256; ++i) {
            // Symbol i is taken most significant bit first from 16-bit word i / 16; contexts
            // likewise, so only contexts 0 and 1 are used.
            const unsigned pixel = (kPixels[i / 16] >> (15 - i % 16)) & 1u;
            const unsigned context = (kContexts[i / 16] >> (15 - i % 16)) & 1u;
            arithEncode(&coder, context, pixel);
            reference.encode(context, pixel);
        }
        ASSERT_TRUE(arithEncoderFinish(&coder));
        // Drops the unused tail so the comparison covers exactly the bytes written.
        output.resize(coder.destinationLength);
        EXPECT_EQ(hex(output), hex(expected)) << "working buffer of " << gatherSize;
        EXPECT_EQ(hex(reference.finish()), hex(expected));
    }
}

TEST(ArithCoder, RunCodesLikeSinglePixels) {
    std::mt19937 rng(7);
    Bytes gatheredRun(256), gatheredSingle(256);
    Bytes outputRun(1 << 16), outputSingle(1 << 16);
    ArithCoder byRun;
    ArithCoder bySingle;
    arithEncoderInit(&byRun, gatheredRun.data(), gatheredRun.size(), outputRun.data(), outputRun.size());
    arithEncoderInit(&bySingle, gatheredSingle.data(), gatheredSingle.size(), outputSingle.data(),
                     outputSingle.size());
    for (int step = 0; step < 3000; ++step) {
        // Few contexts, so that runs meet states reached by earlier runs and
        // LPS codings (including MPS changes).
        const unsigned context = static_cast<unsigned>(rng() % 3) * 511;
        const unsigned pixel = static_cast<unsigned>(rng() % 2);
        // A quarter of the steps code runs of up to 69999 pixels; the rest 0 to 11, so a zero
        // count, which must change nothing, is also exercised.
        const std::size_t count = rng() % 4 == 0 ? rng() % 70000 : rng() % 12;
        arithEncodeRun(&byRun, context, pixel, count);
        for (std::size_t i = 0; i < count; ++i) {
            arithEncode(&bySingle, context, pixel);
        }
        // Registers and states are compared after every step so that a difference shows at the
        // step that causes it.
        ASSERT_EQ(byRun.a, bySingle.a) << "step " << step;
        ASSERT_EQ(byRun.c, bySingle.c) << "step " << step;
        ASSERT_EQ(byRun.ct, bySingle.ct) << "step " << step;
        ASSERT_EQ(0, std::memcmp(byRun.contextStates, bySingle.contextStates, kContextCount)) << "step " << step;
    }
    ASSERT_TRUE(arithEncoderFinish(&byRun));
    ASSERT_TRUE(arithEncoderFinish(&bySingle));
    ASSERT_EQ(byRun.destinationLength, bySingle.destinationLength);
    EXPECT_TRUE(std::equal(outputRun.begin(), outputRun.begin() + static_cast<long>(byRun.destinationLength),
                           outputSingle.begin()));
}

TEST(ArithCoder, StopsAtTheEndOfASmallDestination) {
    std::mt19937 rng(3);
    ReferenceCoder reference;
    // A working buffer smaller than the destination means the bytes reach the destination over
    // more than one drain.
    Bytes gathered(8);
    Bytes output(10, 0);
    ArithCoder coder;
    arithEncoderInit(&coder, gathered.data(), gathered.size(), output.data(), output.size());
    for (int i = 0; i < 400; ++i) {
        const unsigned context = static_cast<unsigned>(rng() % 4);
        const unsigned pixel = static_cast<unsigned>(rng() % 2);
        arithEncode(&coder, context, pixel);
        reference.encode(context, pixel);
    }
    const Bytes full = reference.finish();
    // Confirms the random symbols really code to more than the 10 bytes available.
    ASSERT_GT(full.size(), output.size());
    EXPECT_FALSE(arithEncoderFinish(&coder));
    EXPECT_TRUE(coder.overflowed);
    // The destination is filled to its last byte before the coder stops.
    EXPECT_EQ(coder.destinationLength, output.size());
    EXPECT_EQ(hex(output), hex(Bytes(full.begin(), full.begin() + 10)));
}

TEST(EncodeBand, ReportsTooLargeWithTheStartOfTheCoding) {
    Band band = makeBand(1, 1);
    // A 32-pixel row mixed enough that its coding, confirmed below, exceeds the 4 raw bytes.
    const std::uint8_t dots[4] = {0x9D, 0x2C, 0x5F, 0x3A};
    std::copy(std::begin(dots), std::end(dots), band.bits.begin());
    const Bytes full = referenceCoding(band);
    ASSERT_GT(full.size(), 4u);
    const Coded coded = fastCoding(band);
    EXPECT_EQ(coded.status, kEncodeTooLarge);
    EXPECT_EQ(coded.length, 0xDEADBEEFu);
    EXPECT_EQ(hex(coded.output), hex(Bytes(full.begin(), full.begin() + 4)));
}

TEST(EncodeBand, RejectsIncompleteRequestsWithoutWriting) {
    Bytes bitmap(64, 0x00);
    // Filled and preset like this so that any write to the output or to the length would show.
    Bytes output(64, 0xA5);
    std::uint32_t length = 77;
    const BandRequest good{2, 8, bitmap.data(), output.data()};
    struct Case {
        const char* what;
        BandRequest request;
        bool withRequest;
        bool withLength;
    };
    const Case cases[] = {
        {"no request", good, false, true},
        {"no length", good, true, false},
        {"zero words", {0, 8, bitmap.data(), output.data()}, true, true},
        {"zero rows", {2, 0, bitmap.data(), output.data()}, true, true},
        {"no bitmap", {2, 8, nullptr, output.data()}, true, true},
        {"no output", {2, 8, bitmap.data(), nullptr}, true, true},
        {"band too large", {0x40000000u, 8, bitmap.data(), output.data()}, true, true},
    };
    for (const Case& c : cases) {
        const int status = encodeBand(c.withRequest ? &c.request : nullptr, c.withLength ? &length : nullptr);
        EXPECT_EQ(status, kEncodeBadRequest) << c.what;
        EXPECT_EQ(length, 77u) << c.what;
        EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](std::uint8_t b) { return b == 0xA5; })) << c.what;
    }
    // The unchanged request codes, so each rejection above comes from the one field that case
    // alters.
    EXPECT_EQ(encodeBand(&good, &length), kEncodeCoded);
}

TEST(EncodeBand, NoStateSurvivesACall) {
    std::mt19937 rng(11);
    const Band text = generateBand(rng, Pattern::Text, 40, 64);
    const Band dense = generateBand(rng, Pattern::Halftone, 40, 64);
    const Coded first = fastCoding(text);
    ASSERT_EQ(first.status, kEncodeCoded);
    // A dense band in between: any context state or register carried over would change the second
    // coding of the text band.
    ASSERT_EQ(fastCoding(dense).status, kEncodeCoded);
    const Coded again = fastCoding(text);
    ASSERT_EQ(again.status, kEncodeCoded);
    EXPECT_EQ(first.data(), again.data());
}

TEST(EncodeBand, OnlyTheFinalMarkerIsAnUnstuffedEscape) {
    std::mt19937 rng(5);
    for (Pattern pattern : kPatterns) {
        for (int i = 0; i < 4; ++i) {
            const Band band = generateBand(rng, pattern, 24, 48);
            const Coded coded = fastCoding(band);
            // Bands reported too large have no marker to check.
            if (coded.status != kEncodeCoded) {
                continue;
            }
            const Bytes data = coded.data();
            ASSERT_GE(data.size(), 2u);
            EXPECT_EQ(data[data.size() - 2], 0xFF);
            EXPECT_EQ(data[data.size() - 1], 0x02);
            // The last two bytes are left out of the scan; a 0xFF just before them would have to
            // equal the marker's 0xFF, so it fails the check.
            for (std::size_t at = 0; at + 2 < data.size(); ++at) {
                if (data[at] == 0xFF) {
                    ASSERT_EQ(data[at + 1], 0x00) << "escape at " << at;
                    // Skips the stuffing byte so it is not examined as a byte of its own.
                    ++at;
                }
            }
        }
    }
}

TEST(EncodeBand, MatchesPixelByPixelCodingOnManyBands) {
    std::mt19937 rng(2026);
    int bands = 0;
    for (int i = 0; i < 2400; ++i) {
        const Pattern pattern = kPatterns[static_cast<std::size_t>(i) % std::size(kPatterns)];
        const std::uint32_t words = pickSize(rng, 4, 40, 160);
        const std::uint32_t rows = pickSize(rng, 16, 64, 256);
        const Band band = generateBand(rng, pattern, words, rows);
        expectMatchesReference(band, "band " + std::to_string(i) + ": " + std::to_string(words) + " words x " +
                                         std::to_string(rows) + " rows, pattern " +
                                         std::to_string(static_cast<int>(pattern)));
        // An ASSERT inside expectMatchesReference only returns from that helper, so the loop stops
        // here at the first mismatch.
        if (HasFatalFailure()) {
            return;
        }
        ++bands;
    }
    // Full-width, full-height bands of every kind.
    for (Pattern pattern : kPatterns) {
        const Band band = generateBand(rng, pattern, 160, 256);
        expectMatchesReference(band, "full band, pattern " + std::to_string(static_cast<int>(pattern)));
        if (HasFatalFailure()) {
            return;
        }
        ++bands;
    }
    EXPECT_GT(bands, 2000);
}

TEST(EncodeBand, JbigkitDecodesEveryPixel) {
    std::mt19937 rng(99);
    int decoded = 0;
    for (int i = 0; i < 270; ++i) {
        const Pattern pattern = kPatterns[static_cast<std::size_t>(i) % std::size(kPatterns)];
        // The last 20 iterations use full 160 by 256 bands.
        const bool full = i >= 250;
        const std::uint32_t words = full ? 160 : pickSize(rng, 4, 40, 160);
        const std::uint32_t rows = full ? 256 : pickSize(rng, 16, 64, 256);
        const Band band = generateBand(rng, pattern, words, rows);
        const Coded coded = fastCoding(band);
        if (coded.status != kEncodeCoded) {
            continue;  // dense random bands that do not fit are sent raw
        }
        const Bytes image = jbigDecode(band, coded.data());
        ASSERT_EQ(image.size(), band.bits.size()) << "band " << i << " did not decode";
        ASSERT_TRUE(image == band.bits) << "band " << i << ": " << words << " words x " << rows << " rows";
        ++decoded;
    }
    // Guards against most bands being skipped as too large, which would leave the decoding barely
    // tested.
    EXPECT_GT(decoded, 200);
}

}  // namespace
