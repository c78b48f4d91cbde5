#pragma once
// `--joytest`: shows what each DirectInput game controller reports (raw buttons, axes, hat) and what
// its mapping makes of it, so a user can write a mapping text by hand.

namespace zrv::input {

// Runs for that many seconds, printing a "[joytest]" line whenever a pad's state changes.
void joytest(int seconds);

}  // namespace zrv::input
