# Sourced by the checks that run a JACK client: makes a scratch home in
# $scratch and starts a dummy JACK server of the check's own, named after
# $1 and the shell's process, which it stops, with the scratch folder, on exit.
scratch="$(mktemp -d)"
server="$1-$$"
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1 HOME="$scratch"
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 > "$scratch/jackd.log" 2>&1 &
jackd_pid=$!
cleanup() {
  kill "$jackd_pid" 2> /dev/null
  wait "$jackd_pid" 2> /dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
sleep 2
