#!/usr/bin/env bash
# format.sh lays out the C++ sources (src/, tests/, tools/, fuzz/) as the
# repository's .clang-format says, with Debian's clang-format (installed when
# missing).
#
#   bash scripts/format.sh           rewrites every file that differs
#   bash scripts/format.sh --check   changes nothing; lists the files that
#                                    differ and exits 1 when there are any
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source scripts/install-deps.sh
install_missing clang-format </dev/null

mode=fix
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  *) echo "usage: bash scripts/format.sh [--check]" >&2; exit 2 ;;
esac

mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
                                     'tools/*.cpp' 'tools/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
if [ ${#files[@]} -eq 0 ]; then
  echo "format.sh: no C++ sources found (run it inside the git checkout)" >&2
  exit 2
fi

if [ "$mode" = fix ]; then
  clang-format -i --style=file "${files[@]}"
  echo "formatted ${#files[@]} files with $(clang-format --version)"
  exit 0
fi

differ=()
for file in "${files[@]}"; do
  clang-format --style=file --dry-run --Werror "$file" >/dev/null 2>&1 || differ+=("$file")
done
if [ ${#differ[@]} -ne 0 ]; then
  echo "these files do not follow .clang-format ($(clang-format --version)):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  echo "run: bash scripts/format.sh" >&2
  exit 1
fi
echo "all ${#files[@]} C++ files follow .clang-format"
