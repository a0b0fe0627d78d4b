# install-deps.sh, sourced by the set-up scripts: installs Debian packages
# when any of them is missing. Messages go to the error stream.
#
#   install_missing               the packages the build needs (g++, cmake,
#                                 ninja-build, libgtest-dev, and libfathom-dev
#                                 for the Syzygy endgame tables)
#   install_missing PACKAGE...    those packages
#   install_commands COMMAND:PACKAGE...
#                                 the package of each command that cannot be
#                                 run: neither on PATH nor in /usr/games
#                                 (where Debian puts stockfish, outside
#                                 root's PATH). A command that is present
#                                 needs nothing, however it was installed
#                                 (a Node.js from outside Debian brings its own
#                                 npm, and apt refuses Debian's npm beside it).
install_missing() {
  local wanted=("$@") missing=() package
  [ ${#wanted[@]} -eq 0 ] && wanted=(g++ cmake ninja-build libgtest-dev libfathom-dev)
  for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "installing ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -q >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

install_commands() {
  local pair name packages=()
  for pair in "$@"; do
    name=${pair%%:*}
    command -v "$name" >/dev/null 2>&1 && continue
    [ -x "/usr/games/$name" ] && continue
    packages+=("${pair#*:}")
  done
  [ ${#packages[@]} -eq 0 ] && return 0
  install_missing "${packages[@]}"
}
