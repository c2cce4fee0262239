#pragma once
// Which device stands behind "COM n". The settings keep a 0-based port index
// (SerialLink::PortIndex, shown as "COM n+1"). On Windows index n is the real COMn+1.
// Elsewhere the index runs over an ordered list: first the devices named in
// the environment variable KORVEL_SERIAL_PORTS (colon-separated paths, such
// as the link of a simulated unit), then the system's serial ports sorted by
// their device path, each device once.
#include <string>
#include <vector>

struct SerialPortEntry {
    int index = 0;      // 0-based, as SerialLink::PortIndex
    std::string label;  // "COM 1", or "COM 1 — /dev/ttyUSB0" when a device stands behind it
    std::string device; // the path (or Windows name) opened; empty when none
};

// The devices behind the indices, in index order.
std::vector<std::string> SerialPortDevices();

// The first count entries ("COM 1" .. "COM count"), one per list position of
// the port choosers, whether or not a device stands behind each.
std::vector<SerialPortEntry> ListSerialPorts(int count);

// The device behind index, or empty when there is none.
std::string ResolveSerialPort(int index);
