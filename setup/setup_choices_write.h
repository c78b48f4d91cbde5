#pragma once
// JOGAR: the screen's choices written into zrv_config.toml, one key at a time, in a fixed order.
namespace zrv::setup {

// Writes the choices of the screen's record through the host's configuration update. Each key is
// attempted whatever became of the ones before.
void write_setup_choices();
// The end of the screen: with JOGAR the choices are written and true returned; otherwise nothing is
// written.
bool finish_setup();

}  // namespace zrv::setup
