# bash completion of pondara_multiple: its commands, each command's options and their
# values, and file names where a file is asked for. The commands and options are read from
# the program's own --help when TAB is pressed, so that the completion cannot fall behind
# the program it completes (and a program that is not the one installed completes its own).

# The first word of each line of one section of a help text ("Subcommands:", "Options:").
_pondara_multiple_section() {
  local section=$1 line in=0
  while IFS= read -r line; do
    if [[ $line == "$section" ]]; then
      in=1
    elif [[ $line != " "* ]]; then
      ((in)) && [[ -n $line ]] && in=0
    elif ((in)); then
      line=${line#"${line%%[![:space:]]*}"}
      printf '%s\n' "${line%%[[:space:]]*}"
    fi
  done
}

# The option names of a help text, and, for an option that takes a value, its type:
# "NAME TYPE" lines, e.g. "--units TEXT:{si,us}=si", "--details" for a flag.
_pondara_multiple_options() {
  local line names type
  while IFS= read -r line; do
    [[ $line =~ ^\ +(-[^[:space:]]+)(\ ([A-Z][^[:space:]]*))? ]] || continue
    names=${BASH_REMATCH[1]} type=${BASH_REMATCH[3]}
    local name
    IFS=, read -ra name <<<"$names"
    for names in "${name[@]}"; do printf '%s %s\n' "$names" "$type"; done
  done
}

_pondara_multiple() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  fi
  local program=${words[0]}
  program=${program/#\~/$HOME}

  # The command, and plot's kind of picture: the words that precede every option.
  local -a command=()
  local i
  for ((i = 1; i < cword; i++)); do
    [[ ${words[i]} == -* ]] && break
    command+=("${words[i]}")
    [[ ${command[0]} == plot && ${#command[@]} -lt 2 ]] || break
  done

  local help
  help=$("$program" "${command[@]}" --help 2>/dev/null) || return
  local -a commands
  mapfile -t commands < <(_pondara_multiple_section "Subcommands:" <<<"$help")
  if ((${#commands[@]})) && [[ $cur != -* ]] && ((${#command[@]} + 1 == cword)); then
    COMPREPLY=($(compgen -W "${commands[*]}" -- "$cur"))
    return
  fi

  local -a options
  mapfile -t options < <(_pondara_multiple_options <<<"$help")
  local entry
  if [[ $prev == -* ]]; then
    for entry in "${options[@]}"; do
      [[ ${entry%% *} == "$prev" ]] || continue
      local type=${entry#* }
      [[ -z $type ]] && break  # a flag: what follows is an option or an argument
      if [[ $type =~ \{([^}]*)\} ]]; then
        COMPREPLY=($(compgen -W "${BASH_REMATCH[1]//,/ }" -- "$cur"))
      elif [[ $type == TEXT* ]]; then
        if declare -F _filedir >/dev/null; then _filedir; else
          compopt -o filenames 2>/dev/null
          COMPREPLY=($(compgen -f -- "$cur"))
        fi
      fi
      return
    done
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(printf '%s\n' "${options[@]%% *}")" -- "$cur"))
    return
  fi
  # An argument of the command: a file.
  if declare -F _filedir >/dev/null; then _filedir; else
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

complete -F _pondara_multiple pondara_multiple
