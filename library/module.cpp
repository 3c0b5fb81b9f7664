// The library as a module: its process attach and detach, and its table of exports by ordinal.
//
// The table is generated from the one export list. An export that no source of the library defines is a
// weak reference that stays null; such an export is left out of the table, so binding it by ordinal fails
// at load instead of calling nothing.
//
// Process attach runs exactly once per load of the image: as a constructor when the image is loaded (a
// program linked to the library, or the module loader's first load), and the loader's attach call then
// answers what that run decided; a later attach call (after a detach) runs it again.
#include <cstdint>
#include <string>
#include <vector>

#include "library/card_table.h"
#include "library/discovery.h"
#include "library/frame.h"
#include "library/robot/card_access.h"
#include "library/robot/xml_path_reader.h"
#include "platform/os/message_box.h"
#include "platform/os/module_interface.h"
#include "platform/os/os_version.h"
#include "ro730.h"

#define RO730_PRAGMA(text) _Pragma(#text)
#define RO730_WEAK_EXPORT(ordinal, name, ret, params) RO730_PRAGMA(weak name)
extern "C" {
RO730_EXPORT_LIST(RO730_WEAK_EXPORT)
}
#undef RO730_WEAK_EXPORT

namespace ro730::library {
namespace {

// The refusal text for an operating system the library does not run on; null when it is accepted.
const char* RefusalOf(const os::OsVersion& version) {
  if (version.platform == os::kPlatformWindows9x) return "Windows98 is not supported.";
  if (version.platform == os::kPlatformNt && version.major == 4) return "WindowsNT is not supported.";
  if (version.platform == os::kPlatformNt && version.major == 7) return "Windows Server Longhorn is not supported yet.";
  return nullptr;
}

std::int16_t CheckCardOnly(std::uint8_t card) { return CheckCardAndAxes(card); }

bool CallerRead(void* destination, const void* source, std::size_t size) {
  return ReadFromCaller(destination, source, size);
}
bool CallerWrite(void* destination, const void* source, std::size_t size) {
  return WriteToCaller(destination, source, size);
}
void ShowPathReaderMessage(const char* text, const char* caption) {
  os::MessageBox(text != nullptr ? text : "", caption != nullptr ? caption : "", os::kMbOk);
}

robot::RobotSlots* SlotsOfRecord(std::uint8_t card) {
  CardRecord* record = RecordOf(card);
  return record == nullptr ? nullptr : &record->robot;
}

// Process attach: refuses old systems, then on the first attach clears the table and scans once.
bool ProcessAttach() {
  if (const char* refusal = RefusalOf(os::GetOsVersion())) {
    os::MessageBox(refusal, "Error", os::kMbIconWarning);
    return false;
  }
  robot::InstallCardAccess(robot::CardAccess{CheckCardOnly, ReadCardInfo, CallerRead, CallerWrite, SlotsOfRecord});
  robot::SetPathReaderMessageHook(ShowPathReaderMessage);
  CardTable& table = Cards();
  if (++table.attachCount == 1) {
    ClearCardTable();
    std::uint16_t count = 0;
    Scan(&count, nullptr);
  }
  return true;
}

void ProcessDetach() {
  CardTable& table = Cards();
  if (table.attachCount > 0) --table.attachCount;
}

// What the load-time attach decided, for the loader's attach call that follows it.
bool g_loadAttachPending = false;
bool g_loadAttachResult = false;

__attribute__((constructor)) void AttachAtLoad() {
  g_loadAttachResult = ProcessAttach();
  g_loadAttachPending = true;
}

std::vector<Ro730Export>& ExportRows() {
  static std::vector<Ro730Export> rows = [] {
    std::vector<Ro730Export> built;
#define RO730_EXPORT_ROW(ordinal, name, ret, params) \
  if (reinterpret_cast<void*>(&::name) != nullptr) built.push_back(Ro730Export{ordinal, #name, reinterpret_cast<void*>(&::name)});
    RO730_EXPORT_LIST(RO730_EXPORT_ROW)
#undef RO730_EXPORT_ROW
    return built;
  }();
  return rows;
}

}  // namespace

}  // namespace ro730::library

extern "C" {

RO730_EXPORT int RO730_ModuleEntry(std::uint32_t reason) {
  using namespace ro730::library;
  if (reason == kRo730ProcessAttach) {
    if (g_loadAttachPending) {
      g_loadAttachPending = false;
      return g_loadAttachResult ? 1 : 0;
    }
    return ProcessAttach() ? 1 : 0;
  }
  if (reason == kRo730ProcessDetach) ProcessDetach();
  return 1;
}

RO730_EXPORT const Ro730ExportTable* RO730_ModuleExports() {
  static Ro730ExportTable table;
  const std::vector<Ro730Export>& rows = ro730::library::ExportRows();
  table.count = static_cast<std::uint32_t>(rows.size());
  table.entries = rows.data();
  return &table;
}

}  // extern "C"
