#!/usr/bin/env bash
# run.sh builds the engine (Release, in build/) and starts it in the
# repository folder, where it finds autotuning/. Standard input and output
# are the engine's: everything this script prints itself goes to the error
# stream, and nothing it runs before the engine reads standard input.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Installs the Debian packages the build needs, if any is missing.
install_missing() {
  local missing=() package
  for package in g++ cmake ninja-build libgtest-dev; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "installing ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures build/ (Ninja, Release) unless it is configured already.
configure() {
  if [ -f build/CMakeCache.txt ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
  else
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
  fi
}

{
  install_missing
  configure
  cmake --build build --target halvore -j2
} </dev/null >&2

exec build/halvore
