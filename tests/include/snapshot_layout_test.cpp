// The layout of the status snapshot: where each of the 837 entries comes from.
#include <gtest/gtest.h>

#include "ro730/request.h"

namespace ro730 {
namespace {

// Checks the section table kSnapshotSections, the lookup SnapshotEntrySource and the named entry
// constants against one set of expected numbers. An entry index goes into the lookup, and a source
// address with a width comes back. Some tests walk the table for gaps and strides, and others
// compare the lookup with literal rows and with formulas over groups, axes and slots. The
// constants are also chained end to end, so moving one range without the others makes a test fail.
TEST(SnapshotLayout, SectionsCoverEveryEntryOnceInOrder) {
  int next = 0;
  for (const SnapshotSection& section : kSnapshotSections) {
    EXPECT_EQ(section.firstEntry, next);
    EXPECT_GT(section.items, 0);
    EXPECT_GT(section.entriesPerItem, 0);
    // The running sum is where the next section has to start, so a gap or an overlap shows up at
    // the following section and a wrong last section shows up in the total.
    next += section.items * section.entriesPerItem;
  }
  EXPECT_EQ(next, kSnapshotEntryCount);
  EXPECT_EQ(kSnapshotEntryCount, 837);
  // 837 entries at four bytes each make 3348, so an entry takes four bytes in the snapshot even
  // when its source is a byte or a word.
  EXPECT_EQ(kSnapshotSize, 3348u);
  EXPECT_EQ(sizeof(StatusSnapshot), 3348u);
}

TEST(SnapshotLayout, SectionWidthsMatchTheirStrides) {
  for (const SnapshotSection& section : kSnapshotSections) {
    SCOPED_TRACE(section.firstEntry);
    // The stride is the distance in bytes between neighbouring sources. A driver value has no
    // source address to step through, so its stride is 0.
    switch (section.width) {
      case SnapshotWidth::kByte: EXPECT_EQ(section.entryStride, 1); break;
      case SnapshotWidth::kWord: EXPECT_EQ(section.entryStride, 2); break;
      case SnapshotWidth::kDword: EXPECT_EQ(section.entryStride, 4); break;
      case SnapshotWidth::kDriverValue: EXPECT_EQ(section.entryStride, 0); break;
    }
  }
}

// One known entry with its source. Many rows sit on range edges, such as 452 at 2046 followed by
// 453 at 0: addresses do not keep rising with the entry.
struct Expected {
  int entry;
  int address;
  SnapshotWidth width;
};

// The rows of the snapshot table, taken one value at a time.
const Expected kRows[] = {
    {0, 768, SnapshotWidth::kWord},    {1, 770, SnapshotWidth::kWord},    {2, 772, SnapshotWidth::kWord},
    {3, 776, SnapshotWidth::kWord},    {4, 780, SnapshotWidth::kWord},    {5, 782, SnapshotWidth::kWord},
    {6, 784, SnapshotWidth::kWord},    {13, 798, SnapshotWidth::kWord},   {14, 800, SnapshotWidth::kWord},
    {21, 814, SnapshotWidth::kWord},   {22, 816, SnapshotWidth::kWord},   {26, 824, SnapshotWidth::kWord},
    {28, 828, SnapshotWidth::kWord},   {29, 830, SnapshotWidth::kWord},   {37, 846, SnapshotWidth::kWord},
    {38, 848, SnapshotWidth::kByte},   {45, 855, SnapshotWidth::kByte},   {46, 856, SnapshotWidth::kByte},
    {53, 863, SnapshotWidth::kByte},   {54, 864, SnapshotWidth::kDword},  {55, 868, SnapshotWidth::kWord},
    {60, 878, SnapshotWidth::kWord},   {61, 880, SnapshotWidth::kWord},   {132, 1022, SnapshotWidth::kWord},
    {133, 1024, SnapshotWidth::kDword}, {200, 1292, SnapshotWidth::kDword}, {324, 1788, SnapshotWidth::kDword},
    {325, 1792, SnapshotWidth::kWord}, {444, 2030, SnapshotWidth::kWord}, {445, 2032, SnapshotWidth::kWord},
    {450, 2042, SnapshotWidth::kWord}, {452, 2046, SnapshotWidth::kWord}, {453, 0, SnapshotWidth::kWord},
    {468, 30, SnapshotWidth::kWord},   {836, 766, SnapshotWidth::kWord},
};

TEST(SnapshotLayout, TableRowsGiveTheirAddresses) {
  for (const Expected& row : kRows) {
    SCOPED_TRACE(row.entry);
    const SnapshotSource source = SnapshotEntrySource(row.entry);
    EXPECT_EQ(source.address, row.address);
    EXPECT_EQ(source.width, row.width);
  }
  // Entry 451 is missing from kRows because it has no address to compare; only its width means
  // anything.
  EXPECT_EQ(SnapshotEntrySource(kSnapshotLastInterruptCode).width, SnapshotWidth::kDriverValue);
}

TEST(SnapshotLayout, GroupsAxesAndSlotsFollowTheirFormulas) {
  for (int g = 0; g < kSnapshotGroupCount; ++g) {
    for (int i = 0; i < kSnapshotGroupEntries; ++i) {
      // Twelve words make a group 24 bytes long. Entry 132 is group 5, word 11: 880 + 120 + 22 =
      // 1022, as in kRows.
      EXPECT_EQ(SnapshotEntrySource(kSnapshotGroupsFirst + 12 * g + i).address, 880 + 24 * g + 2 * i);
    }
  }
  for (int a = 0; a < kAxisCount; ++a) {
    for (int k = 0; k < kSnapshotAxisValueEntries; ++k) {
      const SnapshotSource source = SnapshotEntrySource(kSnapshotAxisValuesFirst + 32 * a + k);
      // Entry 200 is axis 2, value 3, since 133 + 64 + 3 = 200. Its address is 1024 + 256 + 12 =
      // 1292.
      EXPECT_EQ(source.address, 1024 + 128 * a + 4 * k);
      EXPECT_EQ(source.width, SnapshotWidth::kDword);
    }
    for (int i = 0; i < kSnapshotAxisWordEntries; ++i) {
      EXPECT_EQ(SnapshotEntrySource(kSnapshotAxisWordsFirst + 20 * a + i).address, 1792 + 40 * a + 2 * i);
    }
  }
  for (int s = 0; s < kMailboxSlotCount; ++s) {
    for (int i = 0; i < kSnapshotSlotEntries; ++i) {
      EXPECT_EQ(SnapshotEntrySource(kSnapshotRingFirst + 16 * s + i).address, 32 * s + 2 * i);
    }
    // The last entry of a slot is its flag word.
    EXPECT_EQ(SnapshotEntrySource(kSnapshotRingFirst + 16 * s + 15).address, 32 * s + 30);
  }
}

// Each range must end exactly where the next begins, up to the total count.
TEST(SnapshotLayout, NamedRangesAgreeWithTheSections) {
  EXPECT_EQ(kSnapshotStatusWordsFirst + kSnapshotStatusWordCount, kSnapshotStatusBytesFirst);
  EXPECT_EQ(kSnapshotStatusBytesFirst + kSnapshotStatusByteCount, kSnapshotStatusValue);
  EXPECT_EQ(kSnapshotStatusValue + 1, kSnapshotExtraWordsFirst);
  EXPECT_EQ(kSnapshotExtraWordsFirst + kSnapshotExtraWordCount, kSnapshotGroupsFirst);
  EXPECT_EQ(kSnapshotGroupsFirst + kSnapshotGroupCount * kSnapshotGroupEntries, kSnapshotAxisValuesFirst);
  EXPECT_EQ(kSnapshotAxisValuesFirst + kAxisCount * kSnapshotAxisValueEntries, kSnapshotAxisWordsFirst);
  EXPECT_EQ(kSnapshotAxisWordsFirst + kAxisCount * kSnapshotAxisWordEntries, kSnapshotInterruptDetailFirst);
  EXPECT_EQ(kSnapshotInterruptDetailFirst + kSnapshotInterruptDetailCount, kSnapshotLastInterruptCode);
  EXPECT_EQ(kSnapshotLastInterruptCode + 1, kSnapshotLastWord);
  EXPECT_EQ(kSnapshotLastWord + 1, kSnapshotRingFirst);
  EXPECT_EQ(kSnapshotRingFirst + kMailboxSlotCount * kSnapshotSlotEntries, kSnapshotEntryCount);
}

TEST(SnapshotLayout, EntriesOutsideTheSnapshotHaveNoSource) {
  for (int entry : {-1, 837, 10000}) {
    // Address 0 alone does not mark a missing entry, because entry 453 really lies there. The
    // driver-value width has to be checked with it.
    const SnapshotSource source = SnapshotEntrySource(entry);
    EXPECT_EQ(source.address, 0);
    EXPECT_EQ(source.width, SnapshotWidth::kDriverValue);
  }
}

}  // namespace
}  // namespace ro730
