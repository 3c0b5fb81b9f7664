// Card access: discovery, card information, open, close, reset and the version getters.
#include <cstring>
#include <memory>
#include <new>

#include "library/card_table.h"
#include "library/conti_feeder.h"
#include "library/discovery.h"
#include "library/frame.h"
#include "library/result_codes.h"
#include "platform/os/device_interface.h"
#include "platform/os/registry.h"
#include "ro730.h"

namespace ro730::library {
namespace {

// Finds the cards through the system's device interfaces, files each one in the shared card table
// under the number stored in its registry key, and opens, closes and resets them from there. A
// scan fills in the device path that ro730_open needs; opening adds the handle, the shared view
// and the speed caches on which later requests depend. Closing undoes this in a fixed order:
// feeders, view, handle. The version getters ask the open card itself, while ro730_get_cardinfo
// answers from the table alone.
constexpr std::uint32_t kMaxInterfaces = 16;

// Puts a record back to "not discovered" before a scan files cards anew. The handle, view and speed cache
// of an open record are kept: its card stays open (the driver admits one handle per card) and must still
// be closable, and its number may be filed again by the scan.
void ForgetDiscovery(CardRecord& record) {
  record.cardId = kNoCard;
  record.devicePath[0] = '\0';
  record.pcbVersion[0] = record.pcbVersion[1] = 0;
  record.pldVersion[0] = record.pldVersion[1] = 0;
  // An open card's view is still mapped and in use, so only a closed record loses the pointer.
  if (!record.IsOpen()) record.statusArea = nullptr;
}

// Takes the low byte of each 16-bit half and drops the other two bytes: 0x00010002 gives {1, 2}.
void SplitRevision(std::uint32_t value, std::uint8_t out[2]) {
  out[0] = static_cast<std::uint8_t>((value >> 16) & 0xFF);
  out[1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Joins the two bytes with the first as the high one, so {1, 2} becomes 0x0102, which is 258.
std::uint16_t Revision(const std::uint8_t version[2]) {
  return static_cast<std::uint16_t>(version[0] * 256 + version[1]);
}

std::int16_t ReportScan(std::uint16_t* count, std::uint8_t* present) {
  CardTable& table = Cards();
  // The flags are optional and written first; if that fails, the count is left untouched.
  if (present != nullptr && !WriteToCaller(present, table.cardPresent, sizeof table.cardPresent)) {
    return ERROR_ACCESS_VIOLATION_DATA_COPY;
  }
  if (!StoreToCaller(count, table.cardCount)) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  return SUCCESS_NO_ERROR;
}

// A skipped interface lets the scan go on to the next one, while a duplicate ends it.
enum class FileResult { kFiled, kSkipped, kDuplicate };

// Reads the card number and revisions of one interface and files the card at its number.
FileResult FileInterface(os::DeviceInfoSet* set, const os::DeviceInterface& interface, const char* path) {
  const os::RegKey key = os::OpenDeviceRegistryKey(set, interface);
  if (key == os::kInvalidRegKey) return FileResult::kSkipped;
  FileResult result = FileResult::kSkipped;
  std::uint32_t cardId = 0;
  // The number is used as an index into the table, so it has to be below the record count. An
  // interface without a usable number is skipped.
  if (os::RegQueryDword(key, "CardID", &cardId) == 0 && cardId < static_cast<std::uint32_t>(kCardRecordCount)) {
    CardTable& table = Cards();
    CardRecord& record = table.records[cardId];
    // Scan has forgotten every record before filing starts, so a number already present here was
    // filed by an earlier interface of the same scan.
    if (record.cardId != kNoCard) {
      // A count of 0 keeps the half-finished result from being served as the cached one: the next
      // scan starts over.
      table.cardCount = 0;
      result = FileResult::kDuplicate;
    } else {
      record.cardId = static_cast<std::uint16_t>(cardId);
      // Copies the terminator as well. The length is not tested here; Scan has already passed the
      // path through FitsDevicePath.
      std::memcpy(record.devicePath, path, std::strlen(path) + 1);
      std::uint32_t revision = 0;
      // A revision missing from the registry is no error; it stays at the 0 that ForgetDiscovery
      // put there.
      if (os::RegQueryDword(key, "PCBVer", &revision) == 0) SplitRevision(revision, record.pcbVersion);
      if (os::RegQueryDword(key, "PLDVer", &revision) == 0) SplitRevision(revision, record.pldVersion);
      table.cardPresent[cardId] = 1;
      ++table.cardCount;
      result = FileResult::kFiled;
    }
  }
  // Every outcome after the key was opened runs through this line, so a new case must set the
  // result rather than return early.
  os::RegCloseKey(key);
  return result;
}

}  // namespace

std::int16_t Scan(std::uint16_t* count, std::uint8_t* present) {
  CardTable& table = Cards();
  // Once a card has been filed the devices are not enumerated again; the table is reported as it
  // stands.
  if (table.cardCount != 0) return ReportScan(count, present);

  for (int i = 0; i < kCardRecordCount; ++i) {
    ForgetDiscovery(table.records[i]);
    table.cardPresent[i] = 0;
  }

  os::Guid interfaceClass;
  if (!os::ParseGuid(kDeviceInterfaceClass, &interfaceClass)) return ERROR_NO_CARD_FOUND;
  os::DeviceInfoSet* set = os::GetClassDevices(interfaceClass);
  if (set == nullptr) return ERROR_NO_CARD_FOUND;

  bool duplicate = false;
  for (std::uint32_t member = 0; member < kMaxInterfaces && !duplicate; ++member) {
    os::DeviceInterface interface;
    if (!os::EnumDeviceInterface(set, member, &interface)) break;
    std::uint32_t required = 0;
    // The first call passes no buffer and only learns the size needed; the second one fills the
    // allocation of that size.
    os::GetDeviceInterfaceDetail(set, interface, nullptr, 0, &required);
    if (required == 0) break;
    // The non-throwing form turns a lack of memory into an ordinary end of the enumeration, so no
    // exception leaves through the exported function. Cards filed up to then are kept.
    std::unique_ptr<char[]> detail(new (std::nothrow) char[required]);
    if (detail == nullptr || !os::GetDeviceInterfaceDetail(set, interface, detail.get(), required, nullptr)) break;
    // A path too long for the record costs only this one card, whereas the failures above end the
    // enumeration.
    if (!FitsDevicePath(detail.get())) continue;
    duplicate = FileInterface(set, interface, detail.get()) == FileResult::kDuplicate;
  }
  os::DestroyDeviceInfoList(set);

  // This must be tested before the count, which a duplicate has set to 0 and which would otherwise
  // be reported as no card found.
  if (duplicate) return ERROR_CARD_ID_DUPLICATED;
  if (table.cardCount == 0) return ERROR_NO_CARD_FOUND;
  return ReportScan(count, present);
}

// The card-information request of an open card 0..15, its twenty answers copied out. false: the request
// failed. The result word is not examined.
bool ReadCardInfo(std::uint8_t card, std::uint32_t answers[kRequestAnswerCount]) {
  RequestBlock block{};
  if (!SendRequest(HandleOf(card), RO730_IOCTL_GET_CARD_INFO, block)) return false;
  for (std::size_t i = 0; i < kRequestAnswerCount; ++i) answers[i] = static_cast<std::uint32_t>(block.answers[i].value());
  return true;
}

namespace {

std::int16_t GetVersionWord(std::uint8_t card, std::size_t answer, std::uint16_t* version) {
  const CardRecord* record = RecordOf(card);
  if (record == nullptr || !record->IsOpen()) return ERROR_INVALID_CARD_ID;
  std::uint32_t answers[kRequestAnswerCount] = {};
  if (!ReadCardInfo(card, answers)) return ERROR_CARD_INFO_GET;
  // The version is the low 16 bits of the chosen answer.
  const std::uint16_t word = static_cast<std::uint16_t>(answers[answer] & 0xFFFF);
  return StoreToCaller(version, word) ? SUCCESS_NO_ERROR : ERROR_ACCESS_VIOLATION_DATA_COPY;
}

// Used while the handle is still local to ro730_open. The record has not received it, so the card
// counts as closed and can be opened again.
void CloseFailedOpen(os::Handle handle) { os::CloseHandle(handle); }

}  // namespace
}  // namespace ro730::library

using namespace ro730;
using namespace ro730::library;

extern "C" {

RO730_EXPORT std::int16_t RO730_CALL ro730_scan(std::uint16_t* count, std::uint8_t* present) {
  return Scan(count, present);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_cardinfo(std::uint16_t index, std::uint8_t* cardNo,
                                                         std::uint16_t* pcbVer, std::uint16_t* pldVer) {
  const CardTable& table = Cards();
  if (index >= table.cardCount) return ERROR_INVALID_SCANNED_INDEX;
  int found = -1;
  // The index counts present cards in ascending card number. With cards 2 and 5 present, index 0
  // gives card 2 and index 1 gives card 5.
  for (int card = 0, seen = 0; card < kCardRecordCount; ++card) {
    if (table.cardPresent[card] != 1) continue;
    if (seen++ == index) {
      found = card;
      break;
    }
  }
  // Reached only if the count and the presence flags disagree.
  if (found < 0) return ERROR_SCANNED_CARD_MISSING;
  const CardRecord& record = table.records[found];
  if (!StoreToCaller(cardNo, static_cast<std::uint8_t>(record.cardId & 0x0F))) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  if (pcbVer != nullptr && !StoreToCaller(pcbVer, Revision(record.pcbVersion))) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  if (pldVer != nullptr && !StoreToCaller(pldVer, Revision(record.pldVersion))) return ERROR_ACCESS_VIOLATION_DATA_COPY;
  return SUCCESS_NO_ERROR;
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_dsp_version(std::uint8_t card, std::uint16_t* version) {
  return GetVersionWord(card, kCardInfoDspVersionAnswer, version);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_get_firmware_version(std::uint8_t card, std::uint16_t* version) {
  // What is reported as the firmware version is the FPGA version word of the card information.
  return GetVersionWord(card, kCardInfoFpgaVersionAnswer, version);
}

RO730_EXPORT std::int16_t RO730_CALL ro730_open(std::uint8_t card) {
  CardRecord* record = RecordOf(card);
  if (record == nullptr || record->cardId == kNoCard || record->devicePath[0] == '\0') return ERROR_INVALID_CARD_ID;
  // Already open here: a second handle would overwrite the first, so refuse as the driver does.
  if (record->IsOpen()) return ERROR_DEVICE_OPEN;

  const os::Handle handle = os::CreateDeviceFile(record->devicePath);
  if (handle == os::kInvalidHandle) return ERROR_DEVICE_OPEN;

  // A driver that maps nothing leaves the zeros, and a view at address 0 or of no size is no view.
  RequestBlock block{};
  if (!SendRequest(handle, RO730_IOCTL_MAP_SHARED_BUFFER, block) || SharedViewAddress(block) == 0 ||
      block.answers[kMapSizeAnswer].value() == 0) {
    CloseFailedOpen(handle);
    return ERROR_MAP_MEMORY;
  }
  void* view = reinterpret_cast<void*>(static_cast<std::uintptr_t>(SharedViewAddress(block)));

  // The caches are filled locally and copied to the record after all axes have answered, so a
  // failure halfway leaves the record's caches unchanged.
  AxisCache caches[kAxisCount];
  for (int axis = 0; axis < kAxisCount; ++axis) {
    // The request names the axis by its bit: axis 2 is sent as 4.
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << axis);
    block = RequestBlock{};
    block.params[0] = bit;
    std::int16_t failure = SUCCESS_NO_ERROR;
    if (!SendRequest(handle, RO730_IOCTL_GET_MECH_PARAM, block)) {
      failure = ERROR_AXIS_MECHANICAL_GET;
    } else if (block.result != RO730KE_Success) {
      failure = MapDriverStatus(block.result, bit);
    }
    if (failure != SUCCESS_NO_ERROR) {
      CloseFailedOpen(handle);  // also removes the view
      record->statusArea = nullptr;
      return failure;
    }
    std::uint32_t answers[5];
    for (int k = 0; k < 5; ++k) answers[k] = static_cast<std::uint32_t>(block.answers[k].value());
    FillAxisCache(caches[axis], answers);
  }

  // From here nothing can fail. The handle is stored last, after the caches and the view are in
  // place.
  for (int axis = 0; axis < kAxisCount; ++axis) record->axisCache[axis] = caches[axis];
  record->statusArea = view;
  record->deviceHandle = handle;
  return SUCCESS_NO_ERROR;
}

RO730_EXPORT std::int16_t RO730_CALL ro730_close(std::uint8_t card) {
  const std::int16_t check = CheckCardAndAxes(card);
  if (check != SUCCESS_NO_ERROR) return check;
  StopFeeders(card);  // no feeder may use the handle once it is closed
  CardRecord& record = *RecordOf(card);
  RequestBlock block{};
  // If unmapping fails the card stays open with its handle and view, but its feeders have already
  // been stopped.
  if (!SendRequest(record.deviceHandle, RO730_IOCTL_UNMAP_SHARED_BUFFER, block)) return ERROR_UNMAP_MEMORY;
  // Cleared as soon as the view is unmapped, because the pointer is dead even if closing the
  // handle then fails.
  record.statusArea = nullptr;
  if (!os::CloseHandle(record.deviceHandle)) return ERROR_DEVICE_CLOSE;
  record.deviceHandle = os::kInvalidHandle;
  return SUCCESS_NO_ERROR;
}

RO730_EXPORT std::int16_t RO730_CALL ro730_reset(std::uint8_t card) {
  const std::int16_t check = CheckCardAndAxes(card);
  if (check != SUCCESS_NO_ERROR) return check;
  const os::Handle handle = HandleOf(card);
  RequestBlock block{};
  if (!SendRequest(handle, RO730_IOCTL_RESET, block)) return ERROR_DSP_RESET;
  // A refusal is handed back as the driver's word, untranslated.
  if (block.result != RO730KE_Success) return static_cast<std::int16_t>(block.result);
  // The reset counts as complete only after this check reports done; the finish step that follows
  // covers all axes.
  const std::uint16_t wait = RTCDoneCheck(handle, kCheckPostNop, 0, 0);
  if (wait != RO730KE_CommandDone) return MapDspResult(wait, RequestFunction(RO730_IOCTL_RESET));
  return RTCFinishConfig(handle, kAllAxesMask, RequestFunction(RO730_IOCTL_RESET));
}

RO730_EXPORT std::int16_t RO730_CALL ro730_load_config(const char* path) {
  (void)path;
  return SUCCESS_NO_ERROR;
}

}  // extern "C"
