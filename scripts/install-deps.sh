# install-deps.sh, sourced by run.sh and test.sh: installs the Debian
# packages the build needs (g++, cmake, ninja-build, libgtest-dev) when any
# of them is missing. Messages go to the error stream.
install_missing() {
  local missing=() package
  for package in g++ cmake ninja-build libgtest-dev; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "installing ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -q >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}
