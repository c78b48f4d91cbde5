#pragma once
// The clock of every timed log line ("%7.2fs"): seconds since program start on the steady clock,
// unless the shell installs another source (retrace count / 60, task count / 30) for reproducible
// logs of scripted runs.
namespace n64os {

using LogClockSource = double (*)();

double log_clock_seconds();
// Seconds since program start on the steady clock, whatever source is installed.
double steady_seconds();
void set_log_clock_source(LogClockSource source);

}  // namespace n64os
