#include "band_decoder.h"

extern "C" {
#include <jbig.h>
}

namespace hbrdecode {

namespace {

constexpr size_t kHeaderBytes = 20;

void putBigEndian32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

}  // namespace

bool decodeCodedBand(const uint8_t* coded, size_t length, uint32_t lineStride, uint32_t lines,
                     std::vector<uint8_t>* bits, std::string* error) {
  if (coded == nullptr || bits == nullptr || lineStride == 0 || lines == 0) {
    if (error) *error = "empty band";
    return false;
  }
  // The band travels without a JBIG header; build the one that describes it:
  // one layer, one plane, one stripe of `lines` rows, three-line template, no
  // typical or deterministic prediction, no adaptive pixel movement.
  uint8_t header[kHeaderBytes] = {};
  header[0] = 0;  // DL
  header[1] = 0;  // D
  header[2] = 1;  // planes
  putBigEndian32(header + 4, lineStride * 8u);
  putBigEndian32(header + 8, lines);
  putBigEndian32(header + 12, lines);
  header[16] = 0;  // MX
  header[17] = 0;  // MY
  header[18] = 0;  // order
  header[19] = 0;  // options

  jbg_dec_state state;
  jbg_dec_init(&state);
  jbg_dec_maxsize(&state, lineStride * 8u, lines);
  size_t used = 0;
  int status = jbg_dec_in(&state, header, kHeaderBytes, &used);
  if (status == JBG_EAGAIN && length > 0) {
    status = jbg_dec_in(&state, const_cast<uint8_t*>(coded), length, &used);
  }
  bool ok = false;
  if (status == JBG_EOK) {
    const unsigned char* image = jbg_dec_getimage(&state, 0);
    const size_t bytes = jbg_dec_getsize(&state);
    if (used != length) {
      if (error) *error = "coded data goes on after the end of the band";
    } else if (image != nullptr && bytes == static_cast<size_t>(lineStride) * lines) {
      bits->assign(image, image + bytes);
      ok = true;
    } else if (error) {
      *error = "decoded band has the wrong size";
    }
  } else if (error) {
    *error = status == JBG_EAGAIN ? "coded data ends before the band is complete"
                                  : std::string("coded data is invalid: ") + jbg_strerror(status);
  }
  jbg_dec_free(&state);
  return ok;
}

}  // namespace hbrdecode
