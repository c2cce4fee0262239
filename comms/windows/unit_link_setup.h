#pragma once
// Start-up of the program's unit link: the serial port behind the link and
// the link as the document's parameter sink, so that every edit reaches the
// unit while it is on line.
class SerialLink;

// Installs the program's serial port into TheSerialLink() and, unless a sink
// is installed already, the link as the parameter sink. Needs the
// QCoreApplication; calling it again does nothing more.
void InstallProgramUnitLink();
