/*
 * Tests the stream decoder on streams built byte by byte. frame wraps a payload in its 12-byte
 * header, jobStart writes the magic and the J to G commands, and rawBand, codedBand and jbigStripe
 * build band payloads, with the coded data taken from libjbig's encoder. One test decodes a
 * two-page job and checks the job fields, page images and description lines. Another feeds a
 * custom source to check that each page reaches the sink before any byte of the next page is read.
 * Others check a failing source and a table of broken streams, each with its expected error offset
 * and message.
 */
#include "stream_decoder.h"

#include <gtest/gtest.h>

extern "C" {
#include <jbig.h>
}

#include <algorithm>
#include <string>
#include <vector>

namespace hbrdecode {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian, matching how the decoder reads its words.
void put16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes* b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

void frame(Bytes* out, char letter, const Bytes& payload) {
  const uint8_t intro[4] = {0x1B, 0x24, 0x30, static_cast<uint8_t>(letter)};
  out->insert(out->end(), intro, intro + 4);
  // The length is in 4-byte units, so every payload built here has a size that is a multiple of 4.
  put32(out, static_cast<uint32_t>(payload.size() / 4));
  out->insert(out->end(), {'@', '@', '@', '@'});
  out->insert(out->end(), payload.begin(), payload.end());
}

Bytes widened(const std::string& text, size_t units) {
  Bytes b;
  for (size_t i = 0; i < units; ++i) {
    // Characters go through int8_t and are sign-extended, so ASCII gives a unit with a zero high
    // byte; units past the text are zero and end it.
    put16(&b, i < text.size() ? static_cast<uint16_t>(static_cast<int8_t>(text[i])) : 0);
  }
  return b;
}

// Everything up to and including G, as the filter writes it.
Bytes jobStart() {
  Bytes s = {'W', 'T', 'G', 'Q'};
  Bytes j = {'0', '1', '0', '0'};
  Bytes user = widened("alice", 16);
  j.insert(j.end(), user.begin(), user.end());
  const std::string stamp = "20261206094107";
  j.insert(j.end(), stamp.begin(), stamp.end());
  // Two zero bytes bring J to 4 + 32 + 14 + 2 = 52 bytes, the 13 units the decoder requires.
  j.insert(j.end(), {0, 0});
  frame(&s, 'J', j);
  frame(&s, 'D', widened("report", 32));
  Bytes c;
  put16(&c, 2);
  c.insert(c.end(), {1, 0});
  frame(&s, 'C', c);
  Bytes setup;
  // Four words, or 8 bytes, give the 2 units S requires.
  for (uint32_t v : {1u, 2u, 0u, 1u}) put16(&setup, v);
  frame(&s, 'S', setup);
  Bytes g;
  // Six words, or 12 bytes, give G's 3 units; the decoder keeps only the first two.
  for (uint32_t v : {600u, 600u, 1u, 1u, 32u, 256u}) put16(&g, v);
  frame(&s, 'G', g);
  return s;
}

Bytes pageSetup() {
  return {0x00, 0x00, 0x00, 0x00, 0x33, 0x08, 0x9A, 0x0B, 0x08, 0x00, 0x00, 0x00};
}

Bytes rawBand(uint32_t stride, uint32_t lines, int32_t position, uint8_t fill) {
  Bytes r;
  // Ten words make the 40-byte raw header, with width, stride, lines, nominal 256, the two byte
  // counts, and the position as word 7.
  for (uint32_t v : {stride * 8, stride, lines, 256u, stride * lines, stride * lines, 0u,
                     static_cast<uint32_t>(position), 0u, 1u}) {
    put32(&r, v);
  }
  r.insert(r.end(), static_cast<size_t>(stride) * lines, fill);
  return r;
}

Bytes pageEnd(uint8_t flag) { return {flag, 0, 0, 0}; }

// Codes a band with libjbig's encoder and returns the stripe data without
// the header, as the device receives it.
Bytes jbigStripe(const Bytes& bits, uint32_t width, uint32_t lines) {
  Bytes out;
  unsigned char* planes[1] = {const_cast<unsigned char*>(bits.data())};
  jbg_enc_state state;
  jbg_enc_init(&state, width, lines, 1, planes,
               [](unsigned char* data, size_t len, void* file) {
                 static_cast<Bytes*>(file)->insert(static_cast<Bytes*>(file)->end(), data,
                                                   data + len);
               },
               &out);
  // One stripe of all lines, with no options and no adaptive pixel movement, to match the header
  // that decodeCodedBand builds for decoding.
  jbg_enc_options(&state, 0, 0, lines, 0, 0);
  jbg_enc_out(&state);
  jbg_enc_free(&state);
  // Drops the 20-byte header that the encoder writes first.
  return Bytes(out.begin() + 20, out.end());
}

Bytes codedBand(uint32_t stride, uint32_t lines, int32_t position, const Bytes& coded) {
  Bytes b;
  const uint32_t padded = (static_cast<uint32_t>(coded.size()) + 31) / 32 * 32;
  // Thirteen words make the 52-byte coded header, with the marker words 0 and 5, coded length 7,
  // padded length 8 and position 10.
  for (uint32_t v : {0x00010000u, stride * 8, stride, lines, 256u, 0x00000100u, 0u,
                     static_cast<uint32_t>(coded.size()), padded, 0u,
                     static_cast<uint32_t>(position), 0u, 1u}) {
    put32(&b, v);
  }
  b.insert(b.end(), coded.begin(), coded.end());
  // Zero padding up to the padded length, which the decoder does not pass to libjbig.
  b.resize(b.size() + padded - coded.size(), 0);
  return b;
}

TEST(StreamDecoder, TwoPageJobWithRawAndCodedBands) {
  Bytes s = jobStart();
  frame(&s, 'P', pageSetup());
  frame(&s, 'R', rawBand(32, 256, 0, 0xF0));
  frame(&s, 'R', rawBand(32, 44, 44, 0x0F));
  frame(&s, 'F', pageEnd(0));
  Bytes bits(32 * 100);
  // A fixed, varied pattern, so that a decoding error would show up as a difference.
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 7 + i / 32);
  frame(&s, 'P', pageSetup());
  // Position -156 puts the 100-line band's first line at -156 + 256 - 100 = 0, so the page is
  // exactly these 100 lines.
  frame(&s, 'B', codedBand(32, 100, -156, jbigStripe(bits, 256, 100)));
  frame(&s, 'F', pageEnd(1));
  frame(&s, 'E', {});
  frame(&s, 'T', {});

  const StreamResult r = decodeStream(s.data(), s.size());
  ASSERT_TRUE(r.ok) << r.error << " at " << r.errorOffset;
  EXPECT_EQ(r.job.user, "alice");
  EXPECT_EQ(r.job.title, "report");
  EXPECT_EQ(r.job.timeStamp, "20261206094107");
  EXPECT_EQ(r.job.copies, 2);
  EXPECT_EQ(r.job.collate, 1);
  EXPECT_EQ(r.job.mediaPosition, 1);
  EXPECT_EQ(r.job.duplexMode, 2);
  EXPECT_EQ(r.job.engineSpeed, 1);
  EXPECT_EQ(r.job.resolution[0], 600);
  EXPECT_TRUE(r.job.closingOfLastCopy);
  ASSERT_EQ(r.pages.size(), 2u);
  const DecodedPage& first = r.pages[0];
  EXPECT_EQ(first.paperWidth, 2099);
  EXPECT_EQ(first.paperLength, 2970);
  EXPECT_EQ(first.mediaCode, 8);
  EXPECT_EQ(first.endOfCopy, 0);
  ASSERT_EQ(first.height, 300u);
  EXPECT_EQ(first.image[0], 0xF0);
  EXPECT_EQ(first.image[255 * 32], 0xF0);
  EXPECT_EQ(first.image[256 * 32], 0x0F);
  EXPECT_EQ(first.image[299 * 32 + 31], 0x0F);
  const DecodedPage& second = r.pages[1];
  EXPECT_EQ(second.endOfCopy, 1);
  ASSERT_EQ(second.bands.size(), 1u);
  EXPECT_EQ(second.bands[0].kind, 'B');
  EXPECT_EQ(second.height, 100u);
  EXPECT_EQ(second.image, bits);

  const std::vector<std::string> expectedStarts = {
      "magic WTGQ", "J length 13 version 0100 user \"alice\" time \"20261206094107\"",
      "D length 16 title \"report\"", "C length 1 copies 2 collate 1",
      "S length 2 media-position 1 duplex 2 feeding 0 engine-speed 1",
      "G length 3 resolution 600 600 constants 1 1 32 256",
      "P length 3 class 0 rotation 0 width 2099 length 2970 media 8 media-type 0",
      "R length 2058 width 256 stride 32 lines 256 position 0",
      "R length 362 width 256 stride 32 lines 44 position 44", "F length 1 end-of-copy 0"};
  ASSERT_GE(r.lines.size(), expectedStarts.size());
  for (size_t i = 0; i < expectedStarts.size(); ++i) {
    // substr(9) skips the eight-column offset and its space.
    EXPECT_EQ(r.lines[i].substr(9), expectedStarts[i]);
  }
  EXPECT_EQ(r.lines[0].substr(0, 9), "       0 ");
  EXPECT_EQ(r.lines.back().substr(9), "T length 0");
}

// Each page reaches the sink when its page end has been read, before any
// byte of the next page, and the decoder keeps none of them.
TEST(StreamDecoder, PagesAreHandedOverOneAtATime) {
  Bytes s = jobStart();
  std::vector<size_t> pageEnds;  // offset just after each F
  for (int page = 0; page < 3; ++page) {
    frame(&s, 'P', pageSetup());
    // Position -246 with 10 lines gives a first line of 0; each page is filled with its own number
    // plus one, so the sink can tell the pages apart.
    frame(&s, 'R', rawBand(32, 10, -246, static_cast<uint8_t>(page + 1)));
    frame(&s, 'F', pageEnd(0));
    pageEnds.push_back(s.size());
  }
  frame(&s, 'T', {});

  struct Reading {
    const Bytes* stream;
    size_t position = 0;
    const std::vector<size_t>* pageEnds;
    size_t pagesSeen = 0;
    bool readAheadOfThePages = false;
  } reading{&s, 0, &pageEnds};
  ByteSource source{&reading, [](void* context, uint8_t* buffer, size_t size) -> long {
                      Reading& r = *static_cast<Reading*>(context);
                      // Bytes beyond a page end are asked for only once that
                      // page has been handed over.
                      for (size_t p = r.pagesSeen; p < r.pageEnds->size(); ++p) {
                        // Reaching a page's end offset before that page is handed over means the
                        // decoder read ahead of it.
                        if (r.position >= (*r.pageEnds)[p]) r.readAheadOfThePages = true;
                      }
                      const size_t count = std::min(size, r.stream->size() - r.position);
                      std::copy_n(r.stream->begin() + static_cast<long>(r.position), count, buffer);
                      r.position += count;
                      return static_cast<long>(count);
                    }};
  DecodeSink sink;
  sink.context = &reading;
  sink.page = [](void* context, DecodedPage&& page) {
    Reading& r = *static_cast<Reading*>(context);
    // Checks that pages arrive in stream order, with fills 1, 2 and 3.
    EXPECT_EQ(page.image.at(0), r.pagesSeen + 1);
    ++r.pagesSeen;
  };
  const StreamSummary summary = decodeStreamFrom(source, sink);
  EXPECT_TRUE(summary.ok) << summary.error;
  EXPECT_EQ(summary.pageCount, 3u);
  EXPECT_EQ(reading.pagesSeen, 3u);
  EXPECT_FALSE(reading.readAheadOfThePages);
}

TEST(StreamDecoder, ReadErrorOfTheSourceIsReported) {
  // A source that fails on its first read, so the failure is reported while the magic is being
  // read.
  ByteSource source{nullptr, [](void*, uint8_t*, size_t) -> long { return -1; }};
  const StreamSummary summary = decodeStreamFrom(source, DecodeSink());
  EXPECT_FALSE(summary.ok);
  EXPECT_TRUE(summary.readFailed);
}

struct BrokenCase {
  const char* name;
  Bytes stream;
  size_t offset;
  const char* why;  // part of the message
};

TEST(StreamDecoder, BrokenStreamsSayWhereAndWhy) {
  const Bytes start = jobStart();
  const size_t afterG = start.size();
  std::vector<BrokenCase> cases;
  cases.push_back({"empty", {}, 0, "too short"});
  cases.push_back({"garbage", Bytes{'%', '!', 'P', 'S', '-', 'A'}, 0, "magic"});
  {
    Bytes s = start;
    s.resize(s.size() - 5);
    // The G frame and its 12-byte payload take 24 bytes, so G starts 24 bytes before the end;
    // cutting 5 bytes leaves 7 payload bytes of 12.
    cases.push_back({"cut inside G", s, afterG - 24, "announces"});
  }
  {
    Bytes s = start;
    // A stream that stops after G fails at its end offset.
    cases.push_back({"no end", s, afterG, "without the end-of-job"});
  }
  {
    Bytes s = start;
    frame(&s, 'R', rawBand(32, 1, -255, 0));
    // The P frame and its 12-byte payload take 24 bytes, which places the band's frame at afterG +
    // 24 in the cases below; here the band comes before any P.
    cases.push_back({"band outside a page", s, afterG, "command R where P, E or T"});
  }
  {
    Bytes s = start;
    frame(&s, 'P', pageSetup());
    Bytes r = rawBand(32, 10, -246, 0);
    // Byte 8 is the low byte of the lines word, so lines becomes 11 while both byte counts still
    // say 320.
    r[8] = 11;  // height no longer matches the byte counts
    frame(&s, 'R', r);
    cases.push_back({"raw counts", s, afterG + 24, "byte counts"});
  }
  {
    Bytes s = start;
    frame(&s, 'P', pageSetup());
    // -250 + 256 - 10 = -4, a first line above the page.
    frame(&s, 'R', rawBand(32, 10, -250, 0));
    cases.push_back({"band above page", s, afterG + 24, "starts above the page"});
  }
  {
    Bytes s = start;
    frame(&s, 'P', pageSetup());
    // Three arbitrary bytes, padded to 32, which libjbig does not accept as a complete stripe.
    frame(&s, 'B', codedBand(32, 10, -246, {0x12, 0x34, 0x56}));
    cases.push_back({"bad coded data", s, afterG + 24, "cannot be decoded"});
  }
  {
    Bytes s = start;
    // Overwrites the letter byte of G's frame; 'Z' is 0x5A.
    s[afterG - 24 + 3] = 'Z';
    cases.push_back({"unknown letter", s, afterG - 24, "unknown command letter 0x5A"});
  }
  {
    Bytes s = start;
    // A length of 2^32 - 1 units is far above the payload limit and is refused before any
    // allocation.
    s[afterG - 24 + 4] = 0xFF;
    s[afterG - 24 + 5] = 0xFF;
    s[afterG - 24 + 6] = 0xFF;
    s[afterG - 24 + 7] = 0xFF;
    cases.push_back({"huge length", s, afterG - 24, "announces"});
  }
  {
    Bytes s = start;
    frame(&s, 'T', {});
    s.push_back(0);
    // The T frame takes 12 bytes, so the extra byte sits at afterG + 12.
    cases.push_back({"after T", s, afterG + 12, "after the end-of-job"});
  }
  for (const BrokenCase& c : cases) {
    const StreamResult r = decodeStream(c.stream.data(), c.stream.size());
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.errorOffset, c.offset) << c.name << ": " << r.error;
    EXPECT_NE(r.error.find(c.why), std::string::npos) << c.name << ": " << r.error;
  }
}

}  // namespace
}  // namespace hbrdecode
