#!/usr/bin/env bash
# The main demo: installs what is missing, builds, synthesizes a short demo phrase and renders
# it through every preset in presets/ with zelkor-render. The results land in demo-output/.
#
# The older effects demo (every effect class on a generated test signal, with levels) is still
# there as its own command: ./build/tools/zelkor-effects-demo [--rate HZ]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh

out=demo-output
render=./build/tools/zelkor-render/zelkor-render
mkdir -p "$out"

./build/tools/zelkor-demo-clip/zelkor-demo-clip "$out/demo-clip.wav"
echo "Demo phrase (dry):  $out/demo-clip.wav"
echo
echo "Rendered through the presets:"
for preset in presets/*.json; do
  name=$(basename "$preset" .json)
  "$render" "$out/demo-clip.wav" "$out/$name.wav" --preset "$preset" --quiet
  description=$(sed -n 's/^ *"description": *"\(.*\)",\{0,1\} *$/\1/p' "$preset")
  printf '  %s\n      %s\n' "$out/$name.wav" "$description"
done
echo
echo "All files are in $(pwd)/$out (48 kHz stereo, 24-bit WAV)."
echo "Render your own: $render INPUT OUTPUT --preset FILE --set NAME=VALUE (--help, --list)."
