#!/usr/bin/env bash
# The WASAPI test program under Wine: first without a sound server, then with a PulseAudio null sink
# whose monitor parec records while the program plays, then a last run that checks the recording.
# The sound server lives in a private runtime folder and is stopped by its own process id.
#   run_wasapi_test.sh run-test program
set -u
run_test="$1"
program="$2"
work="$(mktemp -d)"
pulse_pid=""
record_pid=""
finish() {
  [ -n "$record_pid" ] && kill "$record_pid" 2>/dev/null
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# The client must never start a server of its own: the first run needs none at all.
printf 'autospawn = no\n' >"$work/client.conf"
export PULSE_CLIENTCONFIG="$work/client.conf"

"$run_test" --wine "$program" --gtest_filter='Wasapi.WithoutASoundServer*:Wasapi.NoAudioOut*' || exit 1

# A null sink renders its first block of silence, up to two seconds of it, before any stream has
# asked for a short latency, and reads no stream until that block has passed: a program started
# meanwhile plays into a stream nobody reads, and Wine, keeping time by its own clock, drops what it
# wrote. The recorder's first bytes show the sink rendering in short steps.
wait_for_the_sink_to_render() {
  local tenths=0
  until [ -s "$work/recording.raw" ]; do
    [ "$tenths" -ge 100 ] && { echo "[wasapi] o coletor nulo nao tocou em 10 s"; return 1; }
    sleep 0.1
    tenths=$((tenths + 1))
  done
}

# One attempt: a fresh sound server and recorder, the program playing, then the recording checked.
# A loaded machine now and then records nothing although the program played its tone, so the
# attempt is made up to three times; a program that plays wrongly fails every one of them.
attempt() {
  # A playing run that joined a Wine server started without this sound server in its environment
  # played into silence: the running server is let go first, so the playing run starts its own.
  wineserver -w 2>/dev/null
  pulseaudio --daemonize=yes --exit-idle-time=-1 -n --load="module-null-sink sink_name=zsink" \
    --load=module-native-protocol-unix 2>/dev/null || { echo "[wasapi] pulseaudio nao iniciou"; return 1; }
  pulse_pid="$(cat "$XDG_RUNTIME_DIR/pulse/pid")"
  parec -d zsink.monitor --latency-msec=20 --raw --format=s16le --rate=48000 --channels=2 >"$work/recording.raw" &
  record_pid=$!
  local status=0
  wait_for_the_sink_to_render || status=1
  [ "$status" -eq 0 ] && { ZRV_TEST_FOLDER="Z:$work" "$run_test" --wine "$program" --gtest_filter='Wasapi.Plays*' || status=1; }
  # What the sink still holds reaches the recording before parec stops.
  sleep 1
  kill "$record_pid"
  wait "$record_pid" 2>/dev/null
  record_pid=""
  kill "$pulse_pid" 2>/dev/null
  while kill -0 "$pulse_pid" 2>/dev/null; do sleep 0.1; done
  pulse_pid=""
  [ "$status" -eq 0 ] || return 1
  ZRV_TEST_RECORDING="Z:$work/recording.raw" "$run_test" --wine "$program" --gtest_filter='WasapiRecording.*'
}

for try in 1 2 3; do
  attempt && exit 0
  echo "[wasapi] tentativa $try falhou"
done
exit 1
