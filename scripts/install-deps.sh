#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark and fuzz.
# Idempotent: prints nothing and touches nothing when all packages are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev
  libbenchmark-dev
  libsndfile1-dev libcli11-dev nlohmann-json3-dev
  lv2-dev liblilv-dev lilv-utils sordi
  # libclang-rt-dev, like clang and llvm, comes from llvm-defaults and pulls in the runtime
  # (sanitizers, libFuzzer) of the release's default clang: 14 on Debian 12, 19 on 13.
  clang libclang-rt-dev llvm
  libcairo2-dev libpango1.0-dev fonts-dejavu-core
  libx11-dev libxext-dev libxtst-dev xvfb
  libpugixml-dev jalv jackd2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "install-deps: missing packages (${missing[*]}); run as root or install them" >&2
    exit 1
  fi
else
  SUDO=
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
