// The library's table of exports by ordinal and its process attach, in a program linked to the library.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "library/card_table.h"
#include "platform/os/module_interface.h"
#include "ro730.h"

// Declared by hand with C linkage, so the test can call the entry point and read the table
// directly instead of going through the module loader.
extern "C" int RO730_ModuleEntry(std::uint32_t reason);
extern "C" const Ro730ExportTable* RO730_ModuleExports();

namespace ro730::library {
namespace {

struct Expected {
  std::uint16_t ordinal;
  const char* name;
  // The address of the function as linked into this program; the table must hold the same one.
  void* address;
};

TEST(ExportTable, CarriesTheCardExportsAtTheirFixedOrdinals) {
  const Expected expected[] = {
      {1, "ro730_scan", reinterpret_cast<void*>(&ro730_scan)},
      {2, "ro730_get_cardinfo", reinterpret_cast<void*>(&ro730_get_cardinfo)},
      {3, "ro730_get_dsp_version", reinterpret_cast<void*>(&ro730_get_dsp_version)},
      {4, "ro730_open", reinterpret_cast<void*>(&ro730_open)},
      {5, "ro730_close", reinterpret_cast<void*>(&ro730_close)},
      {6, "ro730_reset", reinterpret_cast<void*>(&ro730_reset)},
      {99, "ro730_get_firmware_version", reinterpret_cast<void*>(&ro730_get_firmware_version)},
      {122, "ro730_load_config", reinterpret_cast<void*>(&ro730_load_config)},
  };
  const Ro730ExportTable* table = RO730_ModuleExports();
  ASSERT_NE(table, nullptr);
  for (const Expected& e : expected) {
    bool found = false;
    // The loop doesn't stop at the first match, so a second row with the same ordinal but another
    // name or address would fail too.
    for (std::uint32_t i = 0; i < table->count; ++i) {
      if (table->entries[i].ordinal != e.ordinal) continue;
      found = true;
      EXPECT_STREQ(table->entries[i].name, e.name);
      EXPECT_EQ(table->entries[i].address, e.address);
    }
    EXPECT_TRUE(found) << e.name;
  }
}

TEST(ExportTable, HoldsOnlyDefinedExportsWithUniqueOrdinalsFromTheList) {
  std::set<std::uint16_t> listed;
// Expands each entry of the export list into one insert of its ordinal and ignores the name,
// return type and parameters.
#define RO730_LISTED(ordinal, name, ret, params) listed.insert(ordinal);
  RO730_EXPORT_LIST(RO730_LISTED)
#undef RO730_LISTED
  const Ro730ExportTable* table = RO730_ModuleExports();
  std::set<std::uint16_t> seen;
  for (std::uint32_t i = 0; i < table->count; ++i) {
    const Ro730Export& row = table->entries[i];
    EXPECT_NE(row.address, nullptr) << row.name;
    EXPECT_TRUE(listed.count(row.ordinal)) << row.ordinal;
    // insert returns false in second when the ordinal is already there, which exposes a duplicate.
    EXPECT_TRUE(seen.insert(row.ordinal).second) << row.ordinal;
  }
  EXPECT_LE(table->count, listed.size());  // an export not built yet is absent, not null
}

// The count goes 1, 1, 2, 1: loading has already attached once, the first explicit attach is
// absorbed, the next one counts, and the detach takes one off. The card id written to record 0
// shows whether the table was cleared on the way.
TEST(ProcessAttach, RanOnceAtLoadAndTheLoadersCallDoesNotRepeatIt) {
  CardTable& table = Cards();
  EXPECT_EQ(table.attachCount, 1);
  table.records[0].cardId = 0;  // a first attach would clear this
  EXPECT_EQ(RO730_ModuleEntry(kRo730ProcessAttach), 1);
  EXPECT_EQ(table.attachCount, 1);
  EXPECT_EQ(table.records[0].cardId, 0);
  // A second attach counts, but does not clear the table again.
  EXPECT_EQ(RO730_ModuleEntry(kRo730ProcessAttach), 1);
  EXPECT_EQ(table.attachCount, 2);
  EXPECT_EQ(table.records[0].cardId, 0);
  EXPECT_EQ(RO730_ModuleEntry(kRo730ProcessDetach), 1);
  EXPECT_EQ(table.attachCount, 1);
  // The table is shared by the whole program, so the card id written above must not remain for
  // other tests.
  ClearCardTable();
}

}  // namespace
}  // namespace ro730::library
