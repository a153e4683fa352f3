# bash completion for umconv. The options follow "umconv --help"; keep the
# two in step when an option changes.
_umconv() {
  local cur prev words cword
  _init_completion || return

  case $prev in
    --to)
      COMPREPLY=($(compgen -W 'mm um' -- "$cur"))
      return ;;
    --settings)
      _filedir ini
      return ;;
    -o)
      _filedir
      return ;;
    --output-dir)
      _filedir -d
      return ;;
    --encoding)
      COMPREPLY=($(compgen -W 'cp1251 utf-8 auto' -- "$cur"))
      return ;;
    -j | --jobs)
      COMPREPLY=($(compgen -W "$(seq 1 "$(nproc 2>/dev/null || echo 1)")" -- "$cur"))
      return ;;
    --divisible | --non-divisible | --decimal-mark)
      return ;;
    --help | -h | --version)
      return ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--to --divisible --non-divisible --settings --decimal-mark
      -o --output-dir -i --in-place --keep-comments --encoding --report
      --check --strict -j --jobs --help -h --version' -- "$cur"))
    return
  fi
  _filedir
}
complete -F _umconv umconv
