#pragma once
// korvel-diagnostic --watch: every unit of a rack file polled on its own
// thread and port, without a window, until SIGTERM or SIGINT. Each unit's
// state goes to a Prometheus text file and a day log; its events go to the
// standard error, the day log and the --on-event program. SIGHUP reads the
// rack file again and acknowledges every latched flag.
#include <string>
#include <vector>

struct WatchOptions {
    std::string rackPath;
    std::string textfileDir;              // empty: no Prometheus files
    std::string logDir;                   // empty: no day logs
    std::string onEvent;                  // empty: no program
    std::vector<std::string> environment; // what the --on-event program starts with, "NAME=value"
    int keepDays = 30;
    double intervalSeconds = 5.0;     // between two polls of an answering unit
    double logIntervalSeconds = 60.0; // between two reading lines of a day log
    double retrySeconds = 5.0;        // first wait before a lost unit is tried again; backs off to 6 times that
    int replyMarginMs = 0;            // added to every reply time-out of every unit (--reply-margin)
};

// Runs the watch; returns the exit status (0 after a stop signal, 2 when
// the rack file or a folder cannot be used). Blocks SIGTERM, SIGINT and
// SIGHUP in the calling thread and every thread it starts.
int RunWatch(const WatchOptions& options);

// One poll of the unit on port for korvel-diagnostic --check: prints the
// monitoring-plugin line and returns its status (0 to 3). replyMarginMs is
// added to every reply time-out.
int RunCheck(const std::string& port, int warn, int crit, int replyMarginMs = 0);
