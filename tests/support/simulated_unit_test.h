#pragma once
// Base of the tests that put the preset manager's link against
// korvel-unitsim: the real QSerialPort adapter and a serial link set to the
// cable connection on the first port at 38400 baud (the simulator's own
// speed), a new document, and every message the link shows recorded.
//
//   UnitSimProcess sim({"--unit-baud", "38400"});
//   ASSERT_TRUE(sim.Started()) << sim.Error();
//   Attach(sim);
//   SendCurrentPreset(link, doc) ...
//
// Needs Qt's serial port and KORVEL_UNITSIM_PATH (e2e and GUI tests).
#include <gtest/gtest.h>

#include "comms/qt/qt_serial_port.h"
#include "comms/serial_link.h"
#include "document/korveler_doc.h"
#include "base/unit_type.h"
#include "support/recording_prompt.h"
#include "support/unitsim_process.h"

class SimulatedUnitTest : public ::testing::Test {
protected:
    static constexpr int kBaud38400 = 4; // speed index of the simulator's default line speed

    void SetUp() override
    {
        link.SetPort(&port);
        link.SetPrompt(&prompt);
        doc.SetPrompt(&prompt);
        link.SetConnectionType(1);
        link.SetPortIndex(0);
        link.SetBaudIndex(kBaud38400);
        doc.OnNewDocument();
    }

    // The next open of the link's port reaches this simulator.
    void Attach(const UnitSimProcess& sim) { port.SetDeviceOverride(sim.Link()); }

    QtSerialPort port;
    SerialLink link{kPresetManagerLink};
    RecordingPrompt prompt;
    CKorvelerDoc doc;
};
