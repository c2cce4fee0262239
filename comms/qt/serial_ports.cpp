/*
 * Maps the 0-based port indices kept in the settings to device names. On Windows the list is fixed
 * at COM1..COM16. Elsewhere it is rebuilt on every call from the environment variable's paths
 * followed by the system's ports. ListSerialPorts and ResolveSerialPort therefore each read a
 * fresh list, and an index can land on another device if ports come or go between calls.
 */
#include "comms/qt/serial_ports.h"

#include <QSerialPortInfo>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

std::vector<std::string> SerialPortDevices()
{
    std::vector<std::string> devices;
#ifdef Q_OS_WIN
    // "COM n" is the real COMn; the chooser lists never go beyond 16.
    for (int n = 1; n <= 16; ++n)
        devices.push_back("COM" + std::to_string(n));
#else
    auto add = [&devices](const std::string& path) {
        // A path is added only once. For example, KORVEL_SERIAL_PORTS=/tmp/sim:/dev/ttyUSB0 with
        // system ports /dev/ttyUSB0 and /dev/ttyS0 gives /tmp/sim, /dev/ttyUSB0, /dev/ttyS0:
        // sorting puts ttyS0 first, but ttyUSB0 is already in the list and is skipped.
        if (!path.empty() && std::find(devices.begin(), devices.end(), path) == devices.end())
            devices.push_back(path);
    };
    const QString named = qEnvironmentVariable("KORVEL_SERIAL_PORTS");
    for (const QString& path : named.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        add(path.toStdString());

    std::vector<std::string> system;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        system.push_back(info.systemLocation().toStdString());
    std::sort(system.begin(), system.end());
    for (const std::string& path : system)
        add(path);
#endif
    return devices;
}

std::vector<SerialPortEntry> ListSerialPorts(int count)
{
    const std::vector<std::string> devices = SerialPortDevices();
    std::vector<SerialPortEntry> entries;
    for (int i = 0; i < count; ++i) {
        SerialPortEntry e;
        e.index = i;
        e.label = "COM " + std::to_string(i + 1);
        // Positions past the end of the device list keep an empty device and the bare "COM n"
        // label.
        if (i < static_cast<int>(devices.size())) {
            e.device = devices[static_cast<std::size_t>(i)];
#ifndef Q_OS_WIN
            e.label += " \u2014 " + e.device;
#endif
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string ResolveSerialPort(int index)
{
    const std::vector<std::string> devices = SerialPortDevices();
    if (index < 0 || index >= static_cast<int>(devices.size()))
        return {};
    return devices[static_cast<std::size_t>(index)];
}
