# bash completion for obx-inspect

_obx_inspect()
{
    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
    compopt -o filenames 2>/dev/null
    if [[ $previous == --html ]]; then
        COMPREPLY=($(compgen -f -X '!*.html' -- "$current") $(compgen -d -- "$current"))
    elif [[ $current == -* ]]; then
        COMPREPLY=($(compgen -W '--audit --json --html --open --help --version' -- "$current"))
    else
        COMPREPLY=($(compgen -f -X '!*.cvdiag' -- "$current") $(compgen -d -- "$current"))
    fi
}
complete -F _obx_inspect obx-inspect
