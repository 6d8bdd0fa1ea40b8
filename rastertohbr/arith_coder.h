// Band coder: the adaptive arithmetic coder for bi-level images of ITU-T T.82
// on one resolution layer, one bit plane and one stripe, with the three-line
// template, no typical or deterministic prediction and a fixed adaptive
// pixel. The output is the stripe's coded data (with 0xFF 0x00 stuffing)
// followed by the stripe end marker 0xFF 0x02; no header is written, since
// the band geometry travels in the device's band command.
#pragma once

#include <cstddef>
#include <cstdint>

// Results of encodeBand.
constexpr int kEncodeCoded = 201;      // coded; the length is set
constexpr int kEncodeTooLarge = 207;   // the coded data does not fit the output (raw band size)
constexpr int kEncodeBadRequest = 233; // missing or empty request, or no working memory

constexpr unsigned kContextCount = 1024;
// Largest band (rows x words x 4 bytes) that encodeBand takes: lengths are
// reported in 32 bits.
constexpr std::uint64_t kMaxBandBytes = 0xFFFFFFE0u;

struct BandRequest {
    std::uint32_t wordsPerRow;    // row width in 32-bit words (32 pixels each)
    std::uint32_t rows;           // rows in the band
    const std::uint8_t* bitmap;   // rows x wordsPerRow x 4 bytes, top row first; pixel 0 is
                                  // the most significant bit of byte 0; a 1 bit is a dot
    std::uint8_t* output;         // rows x wordsPerRow x 4 bytes for the coded data
};

// Codes one band. On kEncodeCoded *codedLength is the number of bytes written
// to request->output, closing marker included. On kEncodeTooLarge the output
// holds a truncated prefix and *codedLength is untouched. On
// kEncodeBadRequest nothing is written.
int encodeBand(const BandRequest* request, std::uint32_t* codedLength);

// The coder itself, usable symbol by symbol. Bytes are gathered in a small
// working buffer and appended to the destination when it fills up or when
// arithDrain is called (encodeBand does so once per row).
struct ArithCoder {
    std::uint32_t a;       // interval size register A
    std::uint32_t c;       // code register C
    std::uint32_t ct;      // shifts left until the next byte leaves C
    std::uint32_t sc;      // 0xFF bytes stacked while a carry is still possible
    std::uint32_t buffer;  // last byte held back for a possible carry
    bool discardNextByte;  // the first byte out is the initial buffer, never sent
    // Per context: bit 0 the MPS, bits 1-7 the probability state (0 to 112).
    std::uint8_t contextStates[kContextCount];

    std::uint8_t* gathered;         // working buffer
    std::size_t gatheredCount;
    std::size_t gatheredCapacity;

    std::uint8_t* destination;
    std::size_t destinationLength;
    std::size_t destinationCapacity;
    bool overflowed;                // a byte did not fit into the destination
};

// INITENC. Without a working buffer (none or of size 0) every byte goes
// straight to the destination.
void arithEncoderInit(ArithCoder* coder, std::uint8_t* gathered, std::size_t gatheredCapacity,
                      std::uint8_t* destination, std::size_t destinationCapacity);
// ENCODE one pixel (0 or 1) in a context (0 to 1023).
void arithEncode(ArithCoder* coder, unsigned context, unsigned pixel);
// ENCODE `count` equal pixels in one context, exactly as `count` calls of
// arithEncode would, with batched MPS codings.
void arithEncodeRun(ArithCoder* coder, unsigned context, unsigned pixel, std::size_t count);
// FLUSH, then the stripe end marker 0xFF 0x02, then arithDrain.
// Returns false when the destination overflowed at any point.
bool arithEncoderFinish(ArithCoder* coder);
// Appends the gathered bytes to the destination. Returns false when they did
// not all fit (the destination then holds a truncated prefix).
bool arithDrain(ArithCoder* coder);
