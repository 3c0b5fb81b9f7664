/*
 * Reaches the card's memory through a 256-byte window in one BAR, with the page chosen by a
 * register in another. The Sync members wrap the unsynchronised ones in Synchronize, so that no
 * other section can change the page between its selection and the access.
 */
#include "sources/driver/dpram.h"

#include "sources/driver/words.h"

namespace ro730::driver {
namespace {
constexpr int kRegisterBar = 0;
constexpr int kWindowBar = 1;
}  // namespace

std::uint16_t Dpram::ReadRegister(std::uint32_t offset) {
  return ports_ == nullptr ? 0xFFFF : ports_->Read16(kRegisterBar, offset);
}

void Dpram::WriteRegister(std::uint32_t offset, std::uint16_t value) {
  if (ports_ != nullptr) ports_->Write16(kRegisterBar, offset, value);
}

void Dpram::SelectPage(std::uint32_t address) {
  // Address 774 is 0x306: page 3 here, offset 6 in the window.
  ports_->Write16(kRegisterBar, reg::kPage, static_cast<std::uint16_t>((address >> 8) & 0xF));
}

// Uses ports_ without a null check, so call it only inside a section: Synchronize runs nothing
// when ports_ is null.
std::uint16_t Dpram::ReadWord(std::uint32_t address, bool select_page) {
  if (select_page) SelectPage(address);
  return ports_->Read16(kWindowBar, address & 0xFF);
}

void Dpram::WriteWord(std::uint32_t address, std::uint16_t value, bool select_page) {
  if (select_page) SelectPage(address);
  ports_->Write16(kWindowBar, address & 0xFF, value);
}

std::uint8_t Dpram::ReadByte(std::uint32_t address, bool select_page) {
  if (select_page) SelectPage(address);
  return ports_->Read8(kWindowBar, address & 0xFF);
}

std::uint8_t Dpram::SyncReadByte(std::uint32_t address) {
  // This value is the answer when the section does not run.
  std::uint8_t value = 0xFF;
  Synchronize([&] { value = ReadByte(address); });
  return value;
}

std::uint16_t Dpram::SyncReadWord(std::uint32_t address) {
  std::uint16_t value = 0xFFFF;
  Synchronize([&] { value = ReadWord(address); });
  return value;
}

void Dpram::SyncWriteWord(std::uint32_t address, std::uint16_t value) {
  Synchronize([&] { WriteWord(address, value); });
}

std::uint32_t Dpram::SyncReadDword(std::uint32_t address) {
  std::uint32_t value = 0xFFFFFFFF;
  Synchronize([&] {
    const std::uint32_t low = ReadWord(address);
    // Relies on the page chosen for the low word, so both words must lie in the same 256 bytes.
    const std::uint32_t high = ReadWord(address + 2, false);
    value = low | (high << 16);
  });
  return value;
}

}  // namespace ro730::driver
