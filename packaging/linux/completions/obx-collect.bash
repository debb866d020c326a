# bash completion for obx-collect

_obx_collect()
{
    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
    case $previous in
        --output | --add-log)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$current"))
            return
            ;;
        --samples | --interval)
            return
            ;;
    esac
    COMPREPLY=($(compgen -W '--output --samples --interval --collect-prompts --add-log
        --recover --list-installations --help --version' -- "$current"))
}
complete -F _obx_collect obx-collect
