#pragma once
// The shell's sources of the log clock: the steady clock by default, the retrace count / 60 with
// --vi-clock (reproducible time stamps of scripted runs whatever the host's speed), or the graphics
// task count / 30 with --task-clock. The "[init", "[w" and "[hb" stamps keep the steady clock.
namespace zrv::shell {

double vi_clock_seconds();
double task_clock_seconds();

// Installs the source that the clock options choose (--vi-clock wins over --task-clock); called
// once after the command line has been read.
void install_log_clock();

}  // namespace zrv::shell
