#include "comms/windows/unit_link_setup.h"

#include "comms/unit_param_sink.h"
#include "comms/qt/qt_serial_port.h"
#include "comms/serial_link.h"
#include "document/param_sink.h"

void InstallProgramUnitLink()
{
    InstallProgramSerialPort();
    static CUnitParamSink sink(TheSerialLink());
    if (!GetParamSink())
        SetParamSink(&sink);
}
