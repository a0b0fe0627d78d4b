# install-deps.sh, sourced by run.sh and test.sh: installs the Debian
# packages the build and the tests need when any of them is missing: g++,
# cmake, ninja-build and libgtest-dev; Open MPI (openmpi-bin, libopenmpi-dev),
# with which halvore-tune is built for MPI and its MPI test runs; faketime,
# with which a test fixes the clock that seeds the console's tournament.
# Messages go to the error stream.
install_missing() {
  local missing=() package
  for package in g++ cmake ninja-build libgtest-dev openmpi-bin libopenmpi-dev faketime; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "installing ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -q >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}
