# bash completion for qorpack
# Loaded by bash-completion, whose helpers it uses; plain bash gets the simple forms.
_qorpack_files() {
    if declare -F _filedir >/dev/null; then _filedir "$@"; return; fi
    if [ "${1:-}" = -d ]; then COMPREPLY+=($(compgen -d -- "$cur")); else COMPREPLY+=($(compgen -f -- "$cur")); fi
}
_qorpack() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion || return
    else
        words=("${COMP_WORDS[@]}") cword=$COMP_CWORD cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    fi
    local commands="create list test extract translation-template help"
    local common="--password --quiet --help --version -p -q -h"
    local create="--directory --method --level --solid --no-solid --jobs --volume-size --volume-naming
        --sfx --script --script-utf16 --define --strict --exclude --exclude-from --dereference
        --translation --translation-codepage --encrypt-headers --ntfs-security --ntfs-streams -C -m -l -j -v -D"
    local command= w
    for w in "${words[@]:1:cword-1}"; do
        case $w in
            c|create|l|list|t|test|x|extract|translation-template|help) command=$w; break ;;
        esac
    done
    case $prev in
        -m|--method) COMPREPLY=($(compgen -W "store lz ppm auto" -- "$cur")); return ;;
        -l|--level) COMPREPLY=($(compgen -W "1 2 3 4 5" -- "$cur")); return ;;
        --volume-naming) COMPREPLY=($(compgen -W "ext numbered" -- "$cur")); return ;;
        --sfx) COMPREPLY=($(compgen -W "default" -- "$cur")); _qorpack_files exe; return ;;
        -C|--directory) _qorpack_files -d; return ;;
        --script|--exclude-from|--translation) _qorpack_files; return ;;
        -j|--jobs|-v|--volume-size|--exclude|-D|--define|--translation-codepage|-p) return ;;
    esac
    if [ -z "$command" ]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        case $command in
            c|create) COMPREPLY=($(compgen -W "$create $common" -- "$cur")) ;;
            l|list) COMPREPLY=($(compgen -W "--json --verbose $common" -- "$cur")) ;;
            x|extract) COMPREPLY=($(compgen -W "--directory --overwrite --skip-existing -C -o -k $common" -- "$cur")) ;;
            *) COMPREPLY=($(compgen -W "$common" -- "$cur")) ;;
        esac
        return
    fi
    _qorpack_files
}
complete -F _qorpack qorpack
