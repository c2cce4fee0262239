#pragma once
// The command lines of korvel-diagnostic that run without a window:
//   korvel-diagnostic --check --port PORT [--warn C] [--crit C]
//   korvel-diagnostic --watch RACK.toml [--textfile-dir DIR] [--log-dir DIR]
//       [--keep-days N] [--on-event PROGRAM] [--interval S] [--log-interval S] [--retry S]

// True when the command line asks for --check or --watch.
bool IsServiceCommand(int argc, char** argv);

// Parses and runs it; returns the exit status. A command line --check
// cannot use ends with 3 (UNKNOWN to a monitoring system), one --watch
// cannot use with 2.
// envp: the program's environment, as main() received it, for the programs
// that --on-event starts.
int RunServiceCommand(int argc, char** argv, char** envp);
