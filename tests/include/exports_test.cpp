// The one list of exports: 125 entries with unique, fixed ordinals.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ro730/exports.h"

namespace ro730 {
namespace {

// Checks the export table as the fixed contract between ordinals and names. It first proves that
// ordinals and names are unique and in range, then that the rows ascend. The later tests compare
// chosen rows with literals, by position for the first six and through FindExportByOrdinal and
// FindExportByName for the rest. The final test covers lookups that must return null.
TEST(Exports, HundredTwentyFiveUniqueOrdinalsAndNames) {
  std::set<int> ordinals;
  std::set<std::string> names;
  for (const ExportEntry& entry : kExportTable) {
    SCOPED_TRACE(entry.name);
    EXPECT_TRUE(ordinals.insert(entry.ordinal).second);
    EXPECT_TRUE(names.insert(entry.name).second);
    EXPECT_GE(entry.ordinal, 1);
    EXPECT_LE(entry.ordinal, 136);
    const std::string name = entry.name;
    EXPECT_TRUE(name.rfind("ro730_", 0) == 0 || name == "RO730_set_blending_length");
  }
  // 125 entries within ordinals 1 to 136 leave 11 ordinals unused.
  EXPECT_EQ(kExportCount, 125u);
}

TEST(Exports, ListIsInAscendingOrdinalOrder) {
  for (std::size_t i = 1; i < kExportCount; ++i) {
    // Strictly less, so an equal neighbour fails as well as a swapped one.
    EXPECT_LT(kExportTable[i - 1].ordinal, kExportTable[i].ordinal) << kExportTable[i].name;
  }
}

TEST(Exports, TheFixedOrdinalsOfTheCardExportsHold) {
  const ExportEntry expected[] = {
      {1, "ro730_scan"}, {2, "ro730_get_cardinfo"}, {3, "ro730_get_dsp_version"},
      {4, "ro730_open"}, {5, "ro730_close"},        {6, "ro730_reset"},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // Indexing by position works here because ordinals 1 to 6 have no gap. Ordinals 7 to 10 are
    // unused, so from the seventh row on the index is no longer the ordinal minus one and a lookup
    // is needed.
    EXPECT_EQ(kExportTable[i].ordinal, expected[i].ordinal);
    EXPECT_STREQ(kExportTable[i].name, expected[i].name);
  }
}

TEST(Exports, OrdinalsOfEveryFamily) {
  const ExportEntry expected[] = {
      {11, "ro730_buffer_initial"},
      {18, "ro730_ctrl_param_set"},
      {35, "ro730_motion_done"},
      {39, "ro730_dpram_cmd_done_check"},
      {41, "ro730_rtc_cmd_set"},
      {50, "ro730_stop_move"},
      {60, "ro730_scan_Divod_DI"},
      {70, "ro730_t_move"},
      {77, "ro730_abs_t_line3_move"},
      {85, "ro730_abs_t_helical_move"},
      {88, "ro730_conti_interp_config"},
      {97, "ro730_change_p"},
      {98, "ro730_read_DRRAM_status"},
      {99, "ro730_get_firmware_version"},
      {100, "ro730_conti_interp_start_all"},
      {110, "ro730_ctrl_mode_set"},
      {116, "ro730_robot_init"},
      {117, "ro730_robot_fwd_kine"},
      {118, "ro730_robot_inv_kine"},
      {119, "ro730_robot_change_frame_angle"},
      {120, "ro730_robot_read_g_code"},
      {122, "ro730_load_config"},
      {123, "ro730_t_move_batch_3steps"},
      {124, "RO730_set_blending_length"},
      {125, "ro730_read_xml"},
      {126, "ro730_get_all_general_di"},
      {127, "ro730_get_general_di"},
      {128, "ro730_delta_config_custom1"},
      {131, "ro730_delta_xml_load_following_move_custom1"},
      {132, "ro730_path_wait"},
      {133, "ro730_robot_following_config"},
      {134, "ro730_path_do"},
      {135, "ro730_set_Divod_DO_bit"},
      {136, "ro730_get_Divod_DO"},
  };
  for (const ExportEntry& known : expected) {
    SCOPED_TRACE(known.name);
    // Looks the row up both ways, so the two functions must agree on the same pair of ordinal and
    // name.
    const ExportEntry* byOrdinal = FindExportByOrdinal(known.ordinal);
    ASSERT_NE(byOrdinal, nullptr);
    EXPECT_STREQ(byOrdinal->name, known.name);
    const ExportEntry* byName = FindExportByName(known.name);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->ordinal, known.ordinal);
  }
}

TEST(Exports, UnusedOrdinalsAndUnknownNamesAreNotFound) {
  // 0 and 137 lie just outside the range; the other eleven are the unused ordinals inside it.
  // Giving one of them to a new export means taking it off this list and raising the expected
  // count.
  for (int ordinal : {0, 7, 8, 9, 10, 17, 19, 20, 93, 94, 95, 96, 137}) {
    EXPECT_EQ(FindExportByOrdinal(ordinal), nullptr) << ordinal;
  }
  EXPECT_EQ(FindExportByName("ro730_set_blending_length"), nullptr);  // the export keeps its upper-case prefix
  // Name lookup is case-sensitive: the table spells this export ro730_scan_Divod_DI.
  EXPECT_EQ(FindExportByName("ro730_scan_divod_di"), nullptr);
  // The lookup runs in a constant expression, so a null result here stops the build instead of
  // failing at run time.
  static_assert(FindExportByOrdinal(4)->ordinal == 4);
}

}  // namespace
}  // namespace ro730
