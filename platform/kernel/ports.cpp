/*
 * Port accesses are routed by address through one process-wide table of ranges keyed by base, then
 * handed to the owning device model as a BAR number and an offset. Lookups share the table lock,
 * while registering and removing a range take it exclusively. The lock is dropped before the
 * device model runs, so a slow device access does not block the table, and removing a range does
 * not wait for an access already routed.
 */
#include "platform/kernel/ports.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace ro730::kernel {
namespace {

struct Range {
  std::uint32_t length;
  PortDevice* device;
  int bar;
};

struct Table {
  std::shared_mutex mutex;
  std::map<PortAddress, Range> ranges;
};

Table& Ports() {
  static Table table;
  return table;
}

// Finds the range holding `port`; answers false when none does.
bool Route(PortAddress port, PortDevice** device, int* bar, std::uint32_t* offset) {
  Table& table = Ports();
  std::shared_lock<std::shared_mutex> lock(table.mutex);
  // The first range starting above the port is found, so the one before it is the only candidate,
  // provided ranges do not overlap. With bases 0xE000 and 0xE100, port 0xE104 steps back to 0xE100
  // and gets offset 4.
  auto it = table.ranges.upper_bound(port);
  if (it == table.ranges.begin()) return false;
  --it;
  // The base is not above the port here, so the subtraction cannot wrap, and no end address has to
  // be computed.
  if (port - it->first >= it->second.length) return false;
  *device = it->second.device;
  *bar = it->second.bar;
  *offset = static_cast<std::uint32_t>(port - it->first);
  return true;
}

}  // namespace

std::uint8_t ReadPortUchar(PortAddress port) {
  PortDevice* device;
  int bar;
  std::uint32_t offset;
  return Route(port, &device, &bar, &offset) ? device->PortRead8(bar, offset) : 0xFF;
}

std::uint16_t ReadPortUshort(PortAddress port) {
  PortDevice* device;
  int bar;
  std::uint32_t offset;
  return Route(port, &device, &bar, &offset) ? device->PortRead16(bar, offset) : 0xFFFF;
}

void WritePortUchar(PortAddress port, std::uint8_t value) {
  PortDevice* device;
  int bar;
  std::uint32_t offset;
  if (Route(port, &device, &bar, &offset)) device->PortWrite8(bar, offset, value);
}

void WritePortUshort(PortAddress port, std::uint16_t value) {
  PortDevice* device;
  int bar;
  std::uint32_t offset;
  if (Route(port, &device, &bar, &offset)) device->PortWrite16(bar, offset, value);
}

void RegisterPortRange(PortAddress base, std::uint32_t length, PortDevice* device, int bar) {
  Table& table = Ports();
  std::unique_lock<std::shared_mutex> lock(table.mutex);
  // A base that is registered again replaces its earlier range.
  table.ranges[base] = Range{length, device, bar};
}

void UnregisterPortRange(PortAddress base) {
  Table& table = Ports();
  std::unique_lock<std::shared_mutex> lock(table.mutex);
  table.ranges.erase(base);
}

}  // namespace ro730::kernel
