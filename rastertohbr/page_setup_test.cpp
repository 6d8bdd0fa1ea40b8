#include "page_setup.h"

#include <gtest/gtest.h>

#include <vector>

namespace hbr {
namespace {

TEST(PageGeometry, LineStride) {
  EXPECT_EQ(lineStrideFor(4960), 640u);
  EXPECT_EQ(lineStrideFor(257), 64u);
  EXPECT_EQ(lineStrideFor(256), 32u);
  EXPECT_EQ(lineStrideFor(1), 32u);
  PageGeometry g;
  ASSERT_TRUE(computeGeometry(4960, 7016, &g));
  EXPECT_EQ(g.lineStride, 640u);
  EXPECT_EQ(g.lineWidth, 5120u);
  EXPECT_EQ(g.height, 7016u);
}

TEST(PageGeometry, AbsurdSizesAreRefused) {
  PageGeometry g;
  EXPECT_FALSE(computeGeometry(0, 100, &g));
  EXPECT_FALSE(computeGeometry(kMaxPageWidth + 1, 100, &g));
  EXPECT_FALSE(computeGeometry(100, kMaxPageHeight + 1, &g));
  EXPECT_FALSE(computeGeometry(0xFFFFFFFFu, 0xFFFFFFFFu, &g));
  EXPECT_TRUE(computeGeometry(kMaxPageWidth, kMaxPageHeight, &g));
}

struct Band {
  uint32_t height;
  int32_t position;
  bool operator==(const Band& o) const { return height == o.height && position == o.position; }
};

// The bands a page is cut into, in the order the band stage sends them.
std::vector<Band> bandsOf(uint32_t pageHeight) {
  std::vector<Band> bands;
  for (uint32_t i = 0; i < pageHeight; ++i) {
    const uint32_t n = bandHeightAt(i, pageHeight);
    if (n != 0) bands.push_back({n, bandPositionFor(i)});
  }
  return bands;
}

TEST(PageGeometry, BandHeightsAndPositions) {
  struct Case {
    uint32_t height;
    std::vector<Band> bands;
  };
  const Case cases[] = {
      {1, {{1, -255}}},
      {100, {{100, -156}}},
      {255, {{255, -1}}},
      {256, {{256, 0}}},
      {257, {{256, 0}, {1, 1}}},
      {511, {{256, 0}, {255, 255}}},
      {512, {{256, 0}, {256, 256}}},
      {600, {{256, 0}, {256, 256}, {88, 344}}},
  };
  for (const Case& c : cases) {
    const std::vector<Band> got = bandsOf(c.height);
    ASSERT_EQ(got.size(), c.bands.size()) << c.height;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].height, c.bands[k].height) << c.height << " band " << k;
      EXPECT_EQ(got[k].position, c.bands[k].position) << c.height << " band " << k;
    }
  }
}

TEST(PageSetup, OrientationTable) {
  const struct {
    int orientation;
    uint8_t cls, rotation;
  } cases[] = {{0, 0, 0}, {3, 0, 0}, {4, 1, 3}, {5, 1, 1}, {6, 0, 2}, {7, 0, 0}, {-1, 0, 0}};
  for (const auto& c : cases) {
    const OrientationCodes codes = orientationCodesFor(c.orientation);
    EXPECT_EQ(codes.orientationClass, c.cls) << c.orientation;
    EXPECT_EQ(codes.rotationCode, c.rotation) << c.orientation;
  }
}

TEST(PageSetup, MediaTable) {
  const struct {
    const char* name;
    uint8_t code;
  } cases[] = {
      {"EnvMonarch", 1}, {"Env10", 2},   {"EnvDL", 3},     {"EnvC5", 4},      {"Executive", 5},
      {"Letter", 6},     {"Legal", 7},   {"A4", 8},        {"B5", 9},         {"A3", 10},
      {"B4", 11},        {"Tabloid", 12}, {"A5", 13},      {"A6", 14},        {"B6", 15},
      {"Env9", 16},      {"EnvPersonal", 17}, {"ISOB5", 18}, {"EnvC4", 30},   {"OficioII", 33},
      {"P16K", 40},      {"OficioMX", 42}, {"Statement", 50}, {"Folio", 51},  {"a4", 19},
      {"A4.Fullbleed", 19}, {"", 19},    {nullptr, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mediaCodeFor(c.name), c.code) << (c.name ? c.name : "(none)");
  }
}

TEST(PageSetup, PaperSizeInTenthsOfMillimetre) {
  EXPECT_EQ(tenthsOfMillimetre(595), 2099);
  EXPECT_EQ(tenthsOfMillimetre(842), 2970);
  EXPECT_EQ(tenthsOfMillimetre(612), 2159);
  EXPECT_EQ(tenthsOfMillimetre(792), 2794);
  EXPECT_EQ(tenthsOfMillimetre(0), 0);
  EXPECT_EQ(tenthsOfMillimetre(0xFFFFFFFFu), 65535);
}

TEST(PageSetup, ValuesForA4) {
  const unsigned a4[2] = {595, 842};
  PageSetupValues v = pageSetupValuesFor(3, a4, "A4", 0);
  EXPECT_EQ(v.orientationClass, 0);
  EXPECT_EQ(v.rotationCode, 0);
  EXPECT_EQ(v.paperWidth, 2099);
  EXPECT_EQ(v.paperLength, 2970);
  EXPECT_EQ(v.mediaCode, 8);
  EXPECT_EQ(v.mediaType, 0);
  v = pageSetupValuesFor(4, a4, "A4", 2);
  EXPECT_EQ(v.orientationClass, 1);
  EXPECT_EQ(v.rotationCode, 3);
  EXPECT_EQ(v.mediaType, 2);
}

TEST(BandBuffers, AllocatedZeroedAndReleased) {
  PageGeometry g;
  ASSERT_TRUE(computeGeometry(300, 10, &g));
  BandBuffers b;
  ASSERT_TRUE(allocateBandBuffers(g, &b));
  EXPECT_EQ(b.lineBytes, 8u * 64u);
  for (size_t i = 0; i < 256 * b.lineBytes; ++i) ASSERT_EQ(b.greyBand[i], 0);
  for (size_t i = 0; i < b.lineBytes; ++i) ASSERT_EQ(b.currentLine[i], 0);
  releaseBandBuffers(&b);
  EXPECT_FALSE(b.greyBand);
  EXPECT_EQ(b.lineBytes, 0u);
}

}  // namespace
}  // namespace hbr
