#!/usr/bin/env bash
# Measures what the stereo Zelkor plug-in costs beside the LV2 plug-ins Linux musicians
# already use for the same family of effect, and prints the table of the README's "Cost beside
# the peers": CPU seconds per second of audio (48 kHz stereo, block 512, noise input, median of
# 5 rounds, every plug-in interleaved in one run of bench/bench_peers.cpp), then the memory of
# one Zelkor instance.
#
#   scripts/bench-peers.sh             the family table and the memory figure
#   scripts/bench-peers.sh --detail    also every plug-in's figures and why a peer is missing
# Further options go to the host (zelkor_bench_peers --help).
#
# Installs the peers' Debian packages when they are missing (apt-get, as root or with sudo):
#   tap-plugins     TAP Chorus/Flanger, TAP Tremolo, TAP AutoPanner, TAP Vibrato (LADSPA)
#   naspro-bridges  shows the LADSPA plug-ins above to LV2 hosts, as urn:ladspa:<id>
#   guitarix-lv2    GxChorus-Stereo
#   calf-plugins    Calf Multi Chorus, Calf Flanger, Calf Pulsator
#   mda-lv2         mda ThruZero, mda RoundPan
# Builds the project first (./scripts/build.sh; nothing to do when it is up to date).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

peers=(tap-plugins naspro-bridges guitarix-lv2 calf-plugins mda-lv2)
missing=()
for p in "${peers[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=
  elif command -v sudo >/dev/null 2>&1; then
    SUDO=sudo
  else
    echo "bench-peers: missing packages (${missing[*]}); run as root or install them" >&2
    exit 1
  fi
  echo "bench-peers: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Always through the build, which does nothing when the tree is up to date, so that the figures
# are never those of a stale bundle.
./scripts/build.sh >&2
host=$root/build/bench/zelkor_bench_peers

# The build tree's bundle first, then the usual places (Debian keeps naspro-bridges in the
# multiarch folder).
multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
default_path="$HOME/.lv2:/usr/local/lib/lv2:/usr/lib/lv2:/usr/local/lib/$multiarch/lv2:/usr/lib/$multiarch/lv2"
export LV2_PATH="$root/build/lv2-bundles:${LV2_PATH:-$default_path}"
exec "$host" "$@"
