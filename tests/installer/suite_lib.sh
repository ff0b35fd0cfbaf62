# shellcheck shell=bash disable=SC2034,SC2154  # variables shared with the sourcing suite
# The installer's case runner, shared by native_suite.sh and wine_suite.sh. It reads
# cases.txt, runs each case in a directory of its own and checks the exit status, both
# output streams, the record in the registry, the unpacked directories, the arguments the
# archive stand-in received, and that the archive is gone afterwards.
#
# The sourcing script supplies the host's side:
#   host               posix or windows: which rows of the table apply
#   sep                the installer's separator
#   abs_root           an existing absolute directory, in the installer's syntax
#   rtinstall, archive the programs under test
#   host_path DIR      a Unix directory as the installer names it
#   unix_path PATH     an installer path as a Unix path
#   nodrive_path DIR   like host_path, without a drive
#   registry_reset NAME, registry_set VALUE, registry_get (status 1 when there is none),
#   registry_block     make the record unwritable for the next run
#   run_installer DIR IN OUT ERR STATUS   run rtinstall in DIR, archive exiting with STATUS
#   clean_output FILE  undo the host's line-end translation in place
#   unrecorded_text    the system's words when the record cannot be written

shopt -u patsub_replacement 2>/dev/null || true

suite_source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
registry_key='SOFTWARE\Kestrane\VandraRuntime\6.0'

passed=0
failed=0
case_problems=()

problem() {
  case_problems+=("$1")
}

trim() {
  local s=$1
  s=${s#"${s%%[![:space:]]*}"}
  s=${s%"${s##*[![:space:]]}"}
  printf '%s' "$s"
}

fill_placeholders() {
  local s=$1
  s=${s//"{cwd}"/"$case_cwd"}
  s=${s//"{nodrive}"/"$case_nodrive"}
  s=${s//"{abs}"/"$abs_root"}
  s=${s//"{sep}"/"$sep"}
  printf '%s' "$s"
}

repeat_char() {
  local text
  printf -v text '%*s' "$2" ''
  printf '%s' "${text// /$1}"
}

# An entry with its control characters: {nul}, {tab}, {esc} and {del} in the table. A NUL
# cannot be held in a shell variable, so the text is written piece by piece around it.
put_entry() {
  local s=$1
  s=${s//"{tab}"/$'\t'}
  s=${s//"{esc}"/$'\e'}
  s=${s//"{del}"/$'\x7f'}
  while [[ $s == *"{nul}"* ]]; do
    printf '%s\0' "${s%%"{nul}"*}"
    s=${s#*"{nul}"}
  done
  printf '%s' "$s"
}

# Standard input for a typed entry: the line, then Enter for the closing key press.
write_input() {
  local entry=$1 file=$2
  case $entry in
    '<eof>') : >"$file" ;;
    '<long>') printf '%s\n\n' "$(repeat_char a 300)" >"$file" ;;
    '<joined_long>') printf '%s\n\n' "$(repeat_char b 250)" >"$file" ;;
    '<crlf>'*) printf '%s\r\n\r\n' "${entry#'<crlf>'}" >"$file" ;;
    '<noeol>'*) put_entry "${entry#'<noeol>'}" >"$file" ;;
    *) { put_entry "$entry" && printf '\n\n'; } >"$file" ;;
  esac
}

expected_header() {
  cat "$suite_source_dir/expected_header.txt"
}

expected_prompt() {
  printf 'Enter the directory to which to install the run-time libraries\n  [default: %s]: ' \
    "$case_cwd"
}

expected_closing() {
  printf '\nFinished %s. Press Enter key to exit the installer.\n' "$1"
}

expected_already() {
  printf "Run-time libraries already installed at '%s'. Not reinstalling.\n" "$1"
  printf 'To uninstall previous installation, delete the directories\n'
  printf '"%s" and "%s".\n' "$1${sep}bin" "$1${sep}toolbox"
}

expected_error() {
  case $1 in
    eof) printf 'Error: no directory was entered (end of input).\n' ;;
    too_long) printf 'Error: the directory name is too long (at most 259 characters).\n' ;;
    quote) printf 'Error: the directory name must not contain a double quote (").\n' ;;
    control)
      printf 'Error: the directory name must not contain a control character (codes 0 to 31'
      printf ' and 127).\n'
      ;;
  esac
}

# Sets registry_before to the recorded directory the case starts with ("" for none).
prepare_registry() {
  local preset=$1 dir
  registry_before=''
  case $preset in
    none) ;;
    installed)
      mkdir -p "$case_dir/pre/bin/win32" "$case_dir/pre/toolbox"
      registry_before="$case_cwd${sep}pre"
      ;;
    stale) registry_before="$case_cwd${sep}gone" ;;
    overlong)
      # Really installed, so only the length of its name can make it count as missing.
      dir="$case_dir/pre"
      while ((${#dir} < 300)); do dir="$dir/$(repeat_char d 40)"; done
      mkdir -p "$dir/bin/win32" "$dir/toolbox"
      registry_before=$(host_path "$dir")
      ;;
    unwritable) registry_block ;;
    *) problem "unknown registry preset $preset" ;;
  esac
  if [[ -n $registry_before ]]; then
    registry_set "$registry_before"
  fi
}

check_same() {
  local what=$1 expected_file=$2 actual_file=$3
  if ! cmp -s "$expected_file" "$actual_file"; then
    problem "$what differs (expected first):"$'\n'"$(diff "$expected_file" "$actual_file" | head -20)"
  fi
}

check_registry() {
  local expected=$1 actual
  if actual=$(registry_get); then
    [[ -n $expected && $actual == "$expected" ]] ||
      problem "registry holds '$actual', expected '${expected:-no value}'"
  elif [[ -n $expected ]]; then
    problem "registry holds no value, expected '$expected'"
  fi
}

check_unpacked() {
  local target=$1 unix sub
  unix=$(unix_path "$target")
  for sub in bin bin/win32 toolbox; do
    [[ -d $unix/$sub ]] || problem "missing $unix/$sub"
  done
}

check_archive_log() {
  local target=$1 log="$case_dir/vdzarchive.log"
  if [[ -z $target ]]; then
    [[ ! -e $log ]] || problem "the archive program ran: $(tr '\n' ' ' <"$log")"
    return
  fi
  if [[ ! -f $log ]]; then
    problem "the archive program did not run"
    return
  fi
  clean_output "$log"
  printf -- '-qq\n-u\n-d\n%s\n' "$target" >"$work/expected_log"
  check_same "archive arguments" "$work/expected_log" "$log"
}

# The names in the case directory other than the archive, which is expected to go.
listing() {
  (cd "$case_dir" && find . -mindepth 1 ! -name vdzarchive.exe | LC_ALL=C sort)
}

run_case() {
  local name=$1 entry=$2 preset=$3 archive_status=$4 expect=$5
  local kind=${expect%% *} arg=''
  [[ $expect == *' '* ]] && arg=${expect#* }

  case_problems=()
  case_dir="$suite_root/cases/$name"
  work="$suite_root/work/$name"
  mkdir -p "$case_dir" "$work"
  case_dir=$(cd "$case_dir" && pwd -P)
  case_cwd=$(host_path "$case_dir")
  case_nodrive=$(nodrive_path "$case_dir")

  cp "$rtinstall" "$case_dir/"
  if [[ $archive_status == missing ]]; then
    archive_status=0
  else
    cp "$archive" "$case_dir/vdzarchive.exe"
  fi
  : >"$case_dir/blocker"  # a plain file, where a directory cannot be made
  registry_reset "$name"
  prepare_registry "$preset"
  local before
  before=$(listing)

  entry=$(fill_placeholders "$entry")
  arg=$(fill_placeholders "$arg")
  write_input "$entry" "$work/in"
  run_installer "$case_dir" "$work/in" "$work/out" "$work/err" "$archive_status"
  local status=$?
  clean_output "$work/out"
  clean_output "$work/err"

  local expected_status=0 word=successfully registry_after=$registry_before
  : >"$work/expected_err"
  {
    expected_header
    [[ $kind == already ]] || expected_prompt
  } >"$work/expected_out"
  case $kind in
    installed)
      registry_after=$arg
      check_unpacked "$arg"
      check_archive_log "$arg"
      ;;
    unrecorded)
      printf 'Error: %s\n' "$unrecorded_text" >>"$work/expected_out"
      registry_after=''
      check_unpacked "$arg"
      check_archive_log "$arg"
      ;;
    already)
      expected_already "$arg" >>"$work/expected_out"
      check_archive_log ''
      ;;
    create_error)
      printf 'Error: could not create %s.\n' "$arg" >"$work/expected_err"
      check_archive_log ''
      [[ $(listing) == "$before" ]] || problem "the case directory changed"
      ;;
    run_error)
      printf "Error: could not run command 'vdzarchive.exe -qq -u -d \"%s\"'.\n" "$arg" \
        >"$work/expected_err"
      [[ -d $(unix_path "$arg") ]] || problem "the target was not created before the run"
      if [[ -e $case_dir/vdzarchive.log ]] || [[ $archive_status != 0 ]]; then
        check_archive_log "$arg"
      fi
      ;;
    error)
      expected_error "$arg" >"$work/expected_err"
      check_archive_log ''
      [[ $(listing) == "$before" ]] || problem "the case directory changed"
      ;;
    *) problem "unknown outcome $kind" ;;
  esac
  case $kind in
    installed | unrecorded | already) ;;
    *) expected_status=255 word=unsuccessfully ;;
  esac
  expected_closing "$word" >>"$work/expected_out"

  [[ $status == "$expected_status" ]] || problem "exit status $status, expected $expected_status"
  check_same "standard output" "$work/expected_out" "$work/out"
  check_same "standard error" "$work/expected_err" "$work/err"
  check_registry "$registry_after"
  [[ ! -e $case_dir/vdzarchive.exe ]] || problem "the archive program was not deleted"
  [[ ! -e $case_dir/pwned ]] || problem "a command interpreter ran part of the entry"

  if ((${#case_problems[@]} == 0)); then
    passed=$((passed + 1))
    printf 'ok      %s\n' "$name"
  else
    failed=$((failed + 1))
    printf 'FAILED  %s\n' "$name"
    printf '          %s\n' "${case_problems[@]}"
  fi
}

run_table() {
  local name entry preset archive_status expect hosts
  while IFS='|' read -r name entry preset archive_status expect hosts; do
    name=$(trim "$name")
    [[ -z $name || $name == '#'* ]] && continue
    hosts=$(trim "$hosts")
    [[ $hosts == all || $hosts == "$host" ]] || continue
    run_case "$name" "$(trim "$entry")" "$(trim "$preset")" "$(trim "$archive_status")" \
      "$(trim "$expect")"
  done <"$suite_source_dir/cases.txt"
  printf '%d passed, %d failed\n' "$passed" "$failed"
  ((failed == 0 && passed > 0))
}
