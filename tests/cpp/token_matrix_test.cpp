/*
 * Tests build_token_matrices, which packs a batch of tokenizer encodings into two flat row-major
 * int64 matrices, input ids and attention mask, each holding rows times length entries. Length is
 * the longest encoding, clipped to the cap given as the second argument. Shorter rows are filled
 * with zeros in both matrices.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "fol/internal_error.h"
#include "selection/token_matrix.h"

namespace kestrimund {
namespace {

using tokenizer::Encoding;
using Row = std::vector<std::int64_t>;

// Builds an encoding that marks every id as real, so any zeros in a test's expected mask can come
// only from padding.
Encoding encoding(std::vector<std::uint32_t> ids) {
  std::vector<std::uint32_t> mask(ids.size(), 1);
  return {std::move(ids), std::move(mask)};
}

// Copies one row out of a flat row-major matrix; with length 128, row 1 covers elements 128 to
// 255.
Row row_of(const std::vector<std::int64_t>& matrix, std::size_t length, std::size_t row) {
  return Row(matrix.begin() + static_cast<std::ptrdiff_t>(row * length),
             matrix.begin() + static_cast<std::ptrdiff_t>((row + 1) * length));
}

TEST(TokenMatrices, ShortRowsArePaddedWithZerosToTheLongest) {
  const std::vector<Encoding> batch{encoding({101, 7, 102}), encoding({101, 8, 9, 10, 102})};
  const TokenMatrices m = build_token_matrices(batch, 128);
  EXPECT_EQ(m.rows, 2u);
  EXPECT_EQ(m.length, 5u);
  EXPECT_EQ(m.input_ids, (Row{101, 7, 102, 0, 0, 101, 8, 9, 10, 102}));
  EXPECT_EQ(m.attention_mask, (Row{1, 1, 1, 0, 0, 1, 1, 1, 1, 1}));
}

TEST(TokenMatrices, RowsAreCutToTheCapWhateverStandsBeyond) {
  std::vector<std::uint32_t> long_ids(200);
  std::iota(long_ids.begin(), long_ids.end(), 1000u);
  long_ids.back() = 102;  // a closing special token past the cap is dropped
  const std::vector<Encoding> batch{encoding({5, 6}), encoding(long_ids)};
  const TokenMatrices m = build_token_matrices(batch, 128);
  EXPECT_EQ(m.length, 128u);
  ASSERT_EQ(m.input_ids.size(), 2u * 128u);
  Row expected_long(long_ids.begin(), long_ids.begin() + 128);
  EXPECT_EQ(row_of(m.input_ids, 128, 1), expected_long);
  Row expected_short(128, 0);
  expected_short[0] = 5;
  expected_short[1] = 6;
  EXPECT_EQ(row_of(m.input_ids, 128, 0), expected_short);
  // The mask sums to the real tokens kept: 2 from the short row and 128 from the cut long row. The
  // 72 ids past the cap and the 126 padding places add nothing.
  EXPECT_EQ(std::accumulate(m.attention_mask.begin(), m.attention_mask.end(), std::int64_t{0}), 2 + 128);
}

TEST(TokenMatrices, EmptyEncodingsGiveZeroWidthRows) {
  const std::vector<Encoding> batch(3);
  const TokenMatrices m = build_token_matrices(batch, 128);
  EXPECT_EQ(m.rows, 3u);
  EXPECT_EQ(m.length, 0u);
  EXPECT_TRUE(m.input_ids.empty());
  EXPECT_TRUE(m.attention_mask.empty());
  EXPECT_EQ(build_token_matrices({}, 128).rows, 0u);
}

TEST(TokenMatrices, MaskValuesAndLargeIdsAreCopiedAsGiven) {
  // Padding the tokenizer applied itself (pad id 1, mask 0, on the left)
  // stays as it came; ids above 2^31 widen without sign.
  const std::vector<Encoding> batch{{{1, 1, 0, 4000000000u}, {0, 0, 1, 1}}, {{0, 5, 6, 2}, {1, 1, 1, 1}}};
  // With a cap of 3 only the first three ids and mask values of each row are kept, so the large id
  // at index 3 shows up only in the uncapped build below.
  const TokenMatrices m = build_token_matrices(batch, 3);
  EXPECT_EQ(m.length, 3u);
  EXPECT_EQ(m.input_ids, (Row{1, 1, 0, 0, 5, 6}));
  EXPECT_EQ(m.attention_mask, (Row{0, 0, 1, 1, 1, 1}));
  const TokenMatrices wide = build_token_matrices(batch, 128);
  // Index 3 is row 0, column 3, since the wide build has length 4.
  EXPECT_EQ(wide.input_ids[3], std::int64_t{4000000000});
}

TEST(TokenMatrices, MaskShorterThanIdsIsAnInternalError) {
  // The second encoding has three ids but only two mask values.
  const std::vector<Encoding> batch{encoding({1, 2}), {{1, 2, 3}, {1, 1}}};
  EXPECT_THROW(build_token_matrices(batch, 128), InternalError);
}

}  // namespace
}  // namespace kestrimund
