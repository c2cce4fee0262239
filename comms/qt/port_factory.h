#pragma once
// The one place a port's name becomes a byte port: a device path or "COM n"
// gives the serial adapter, rfc2217:// and socket:// the network port.
#include <memory>

#include "comms/byte_port.h"
#include "comms/port_name.h"
#include "comms/rack_runner.h"

class QObject;

// The port a link's name stands for (SerialLink::NamedPort): empty, or a name
// that does not parse (a settings file edited by hand), gives the serial
// port opened by its list position; anything else MakeBytePort's port.
std::unique_ptr<IBytePort> MakeNamedPort(const std::string& name);

// name must be Ok(). clock measures the time-outs (nullptr: the real clock).
std::unique_ptr<IBytePort> MakeBytePort(const PortName& name, IClock* clock = nullptr);

// The rack runner's threads as QThreads: the Qt ports want their socket
// notifiers on a thread Qt knows, even though they only ever block.
RackSpawnFn SpawnQThread();

// The Qt object a port made here must live with on the thread that uses it
// (nullptr: none, as for a port with no device behind it).
QObject* QtObjectOf(IBytePort* port);
