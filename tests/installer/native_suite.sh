#!/usr/bin/env bash
# The installer's cases against the POSIX backend, run by ctest:
#   native_suite.sh RTINSTALL VDZARCHIVE
# The record lives in a file per case (PONDARA_RTINSTALL_REGISTRY), so the machine's own
# record is never touched.
set -uo pipefail

if (($# != 2)); then
  echo "usage: $0 RTINSTALL VDZARCHIVE" >&2
  exit 2
fi
rtinstall=$(realpath "$1")
archive=$(realpath "$2")
host=posix
sep=/
unrecorded_text='Not a directory'

suite_root=$(mktemp -d "${TMPDIR:-/tmp}/rtinstall-native.XXXXXX")
suite_root=$(cd "$suite_root" && pwd -P)
trap 'rm -rf "$suite_root"' EXIT
abs_root=$suite_root/absolute
mkdir -p "$abs_root"

host_path() { printf '%s' "$1"; }
unix_path() { printf '%s' "$1"; }
nodrive_path() { printf '%s' "$1"; }

registry_file=''
registry_reset() {
  registry_file="$suite_root/registry/$1/registry.txt"
  mkdir -p "${registry_file%/*}"
}
registry_set() {
  printf '%s\t%s\t%s\n' "$registry_key" InstallDir "$1" >"$registry_file"
}
registry_get() {
  local line prefix="$registry_key"$'\t'InstallDir$'\t'
  [[ -f $registry_file ]] || return 1
  while IFS= read -r line; do
    if [[ $line == "$prefix"* ]]; then
      printf '%s' "${line#"$prefix"}"
      return 0
    fi
  done <"$registry_file"
  return 1
}
# The record's folder is a plain file, so the record cannot be written.
registry_block() {
  local blocker="${registry_file%/*}/blocker"
  : >"$blocker"
  registry_file="$blocker/registry.txt"
}

run_installer() {
  local dir=$1 in=$2 out=$3 err=$4 status=$5
  (cd "$dir" && PONDARA_RTINSTALL_REGISTRY=$registry_file VDZARCHIVE_EXIT_STATUS=$status \
    "./${rtinstall##*/}" <"$in" >"$out" 2>"$err")
}

clean_output() { :; }

# shellcheck source=tests/installer/suite_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/suite_lib.sh"
echo "rtinstall cases, POSIX backend: $rtinstall"
run_table
