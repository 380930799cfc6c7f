/*
 * Checks Crc32 against fixed values and against zlib's crc32 on random data, over many lengths,
 * start offsets and splits across calls, so any faster path inside Compute or Update must give the
 * plain result. Every test calls BuildTable before Compute or Update. Update carries on from a
 * running value: Update(Compute(first part), rest) equals Compute(whole).
 */
#include "package/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

TEST(Crc32, StandardVectorsAndTable) {
  Crc32 crc;
  crc.BuildTable();
  EXPECT_EQ(crc.table[0], 0u);
  EXPECT_EQ(crc.table[1], 0x77073096u);
  EXPECT_EQ(crc.table[255], 0x2D02EF8Du);
  EXPECT_EQ(crc.Compute("123456789", 9), 0xCBF43926u);
  // An empty input gives 0, the same as zlib's crc32 started from 0 with no bytes.
  EXPECT_EQ(crc.Compute("", 0), 0u);
}

// The eight-byte steps must give the byte loop's values at every length and alignment.
TEST(Crc32, MatchesZlibAtEveryLengthAndAlignment) {
  Crc32 crc;
  crc.BuildTable();
  std::mt19937 rng(7);
  std::vector<uint8_t> data(300);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  // Starts 0 to 8 cover every offset modulo 8. Because 7 and 8 share no factor, lengths stepping
  // by 7 reach every remainder: 0, 7, 14, 21 leave 0, 7, 6, 5 modulo 8.
  for (size_t start = 0; start < 9; ++start) {
    for (size_t length = 0; start + length <= data.size(); length += 7) {
      const uint32_t expected =
          static_cast<uint32_t>(crc32(0, data.data() + start, static_cast<uInt>(length)));
      ASSERT_EQ(crc.Compute(data.data() + start, length), expected) << start << "+" << length;
    }
  }
  const uint32_t whole = crc.Compute(data.data(), data.size());
  EXPECT_EQ(crc.Update(crc.Compute(data.data(), 100), data.data() + 100, 200), whole);
}

}  // namespace

namespace {

// Long runs (the folded path for whole blocks, the table for the rest) and runs continued
// across calls at odd places give zlib's values.
TEST(Crc32, LongRunsMatchZlib) {
  Crc32 crc;
  crc.BuildTable();
  std::mt19937 rng(11);
  std::vector<uint8_t> data((1 << 20) + 77);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  // These lengths sit just below, at and above multiples of 64, plus one long odd run and the
  // whole buffer.
  for (size_t length : {size_t(63), size_t(64), size_t(65), size_t(80), size_t(127), size_t(128),
                        size_t(4099), data.size()}) {
    for (size_t start : {size_t(0), size_t(3)}) {
      if (start + length > data.size()) continue;
      const uint32_t expected =
          static_cast<uint32_t>(crc32(0, data.data() + start, static_cast<uInt>(length)));
      ASSERT_EQ(crc.Compute(data.data() + start, length), expected) << start << "+" << length;
    }
  }
  const uint32_t whole = crc.Compute(data.data(), data.size());
  uint32_t pieces = 0;
  // Pieces vary in size: at 0 the step is 1000, at 1000 it is 1030 because 1000 % 97 is 30; min
  // clips the last piece to the bytes left.
  for (size_t at = 0; at < data.size(); at += 1000 + at % 97) {
    pieces =
        crc.Update(pieces, data.data() + at, std::min<size_t>(1000 + at % 97, data.size() - at));
  }
  EXPECT_EQ(pieces, whole);
}

}  // namespace
