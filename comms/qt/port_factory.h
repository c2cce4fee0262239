#pragma once
// The one place a port's name becomes a byte port: a device path or "COM n"
// gives the serial adapter, rfc2217:// and socket:// the network port.
#include <memory>

#include "comms/byte_port.h"
#include "comms/port_name.h"

// name must be Ok(). clock measures the time-outs (nullptr: the real clock).
std::unique_ptr<IBytePort> MakeBytePort(const PortName& name, IClock* clock = nullptr);
