# bash completion for the Tendrak programs: their options, and the commands
# of tendrak-mkpkg and tendrak-pictc. Installed once under each program's
# name, so bash-completion finds it for whichever is typed first.

_tendrak_words() {
    # The words offered for the current one, else file names.
    local cur="${COMP_WORDS[COMP_CWORD]}"
    if [[ "$cur" == -* || $# -gt 0 && "$1" != "-" ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$*" -- "$cur")
    fi
    if [[ ${#COMPREPLY[@]} -eq 0 && "$cur" != -* ]]; then
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}

_tendrak() {
    COMPREPLY=()
    local program="${1##*/}" cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD-1]}"
    local host="--help --version"
    case "$program" in
    tendrak-mkpkg)
        # The command is the first word that is no option.
        local command="" i
        for ((i = 1; i < COMP_CWORD; i++)); do
            [[ "${COMP_WORDS[i]}" != -* ]] && { command="${COMP_WORDS[i]}"; break; }
        done
        case "$command" in
        "") _tendrak_words build levels -h $host ;;
        build)
            case "$prev" in
            --diskettes) mapfile -t COMPREPLY < <(compgen -W "1440K 720K 20M" -- "$cur") ;;
            --unpack | --tool | --help-library | --cmd) _tendrak_words - ;;
            *) [[ "$cur" == -* ]] && _tendrak_words --diskettes --unpack --tool --help-library \
                --cmd -h --help || _tendrak_words - ;;
            esac
            ;;
        levels) _tendrak_words -h --help ;;
        esac
        ;;
    tendrak-pictc)
        if [[ $COMP_CWORD -eq 1 ]]; then _tendrak_words cpp png -h $host; else _tendrak_words -; fi
        ;;
    tendrak-unpack)
        [[ $COMP_CWORD -eq 1 ]] && mapfile -t COMPREPLY < <(compgen -W "/stdin -h $host" -- "$cur")
        ;;
    tendrak-cmd)
        # After "/c FILE" the words are the command file's.
        [[ $COMP_CWORD -eq 1 ]] && mapfile -t COMPREPLY < <(compgen -W "/c -h $host" -- "$cur")
        ;;
    tendrak-machine | tendrak-survey)
        mapfile -t COMPREPLY < <(compgen -W "-h $host" -- "$cur")
        ;;
    tendrak)
        # The report is a host file; a response file is a target path,
        # which the host cannot complete.
        if [[ "$prev" == --report ]]; then
            _tendrak_words -
        elif [[ "$cur" == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--plan --report $host" -- "$cur")
        fi
        ;;
    *)
        [[ "$cur" == -* ]] && _tendrak_words -h $host || _tendrak_words -
        ;;
    esac
}

complete -F _tendrak tendrak tendrak-mkpkg tendrak-unpack tendrak-cmd tendrak-machine \
    tendrak-survey tendrak-helpc tendrak-pictc tendrak-demo-sample
