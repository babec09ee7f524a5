# Bash completion for kly. Subcommands, options and the choices of an option are read from the
# help of the kly being completed (CLI11's layout), so the completion follows what it offers.
_kly() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local kly=${COMP_WORDS[0]} top subcommands sub="" subhelp="" word
  top=$("$kly" --help 2>/dev/null) || return 0
  subcommands=$(sed -n '/^Subcommands:$/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p' <<<"$top")
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    if grep -qx -- "$word" <<<"$subcommands"; then
      sub=$word
      subhelp=$("$kly" "$sub" --help 2>/dev/null)
      break
    fi
  done
  # Options of the subcommand and, as they may follow it, of kly itself.
  local help="$top"$'\n'"$subhelp"

  # After an option that takes a value: its choices, if it lists them, files for a FILE, else
  # nothing to offer.
  if [[ $prev == -* ]]; then
    local form
    form=$(grep -oE -- "(^  |,)$prev [A-Z][^ ]*" <<<"$help" | head -n 1)
    if [ -n "$form" ]; then
      if [[ $form =~ \{([^}]*)\} ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${BASH_REMATCH[1]//,/ }" -- "$cur")
      elif [[ $form == *" FILE" ]]; then
        compopt -o filenames 2>/dev/null || true
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      fi
      return 0
    fi
  fi

  if [[ $cur == -* ]]; then
    local options
    options=$(grep -oE -- '(^  |,)--?[A-Za-z][A-Za-z0-9-]*' <<<"$help" | sed 's/^[ ,]*//')
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  elif [ -z "$sub" ]; then
    mapfile -t COMPREPLY < <(compgen -W "$subcommands" -- "$cur")
  elif grep -q '^Positionals:$' <<<"$subhelp"; then
    compopt -o filenames 2>/dev/null || true
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}
complete -F _kly kly
