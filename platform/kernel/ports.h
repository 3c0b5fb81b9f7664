// Port I/O. A port address is routed to the device model whose I/O BAR holds it; the bus registers the
// ranges when it assigns the BARs.
//
// Contract:
// - Reads of an address no range claims give all ones; writes to it are dropped.
// - A 16-bit access is routed by its first byte.
// - Calls may come from any thread; the device model serialises them.
#pragma once

#include <cstdint>

#include "platform/kernel/hardware.h"

namespace ro730::kernel {

using PortAddress = std::uint64_t;

std::uint8_t ReadPortUchar(PortAddress port);
std::uint16_t ReadPortUshort(PortAddress port);
void WritePortUchar(PortAddress port, std::uint8_t value);
void WritePortUshort(PortAddress port, std::uint16_t value);

// Range table (used by the bus; tests may use it directly).
void RegisterPortRange(PortAddress base, std::uint32_t length, PortDevice* device, int bar);
void UnregisterPortRange(PortAddress base);

}  // namespace ro730::kernel
