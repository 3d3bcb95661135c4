# bash completion for kwerda-cli                                   -*- shell-script -*-

_kwerda_cli() {
    local cur prev words cword
    _init_completion || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            search | export | undo)
                command=${words[i]}
                break
                ;;
        esac
    done

    case $prev in
        -d | --dir | --home)
            _filedir -d
            return
            ;;
        --expr-file | --out | -o | --save-results | --config)
            _filedir
            return
            ;;
        --settings | --save-settings)
            _filedir kwe
            return
            ;;
        --language)
            _filedir lng
            return
            ;;
        -f | --format)
            if [[ $command == export ]]; then
                COMPREPLY=($(compgen -W 'csv list table html-list html-table' -- "$cur"))
            else
                COMPREPLY=($(compgen -W 'grep csv list table html-list html-table' -- "$cur"))
            fi
            return
            ;;
        --color | --colour)
            COMPREPLY=($(compgen -W 'auto always never' -- "$cur"))
            return
            ;;
        --encoding)
            COMPREPLY=($(compgen -W 'utf-8 windows-1250 windows-1251 windows-1252
                iso-8859-1 iso-8859-2 iso-8859-15 ibm852 koi8-r' -- "$cur"))
            return
            ;;
        -m | --mask | -e | --expr | -r | --replace | -C | --context | -A | --after-context | \
            -B | --before-context | --context-chars | -j | --threads | \
            --separator | --open | --close | --undo-limit | --exclude)
            return
            ;;
    esac

    case $command in
        "")
            COMPREPLY=($(compgen -W 'search export undo --help --version' -- "$cur"))
            ;;
        search)
            COMPREPLY=($(compgen -W '--dir --mask --expr --expr-file --plain --ignore-case
                --dotall --whole-words --no-subdirs --skip-binary --exclude --ignore-files
                --skip-hidden --files --replace --crlf
                --dry-run --no-undo --undo-limit --encoding --save-results
                --format --column --after-context --before-context --context --heading
                --no-heading --color --vimgrep --files-with-matches --count --count-matches
                --json --stats --context-chars --out --separator --open --close --quiet --threads
                --settings --save-settings --config --language --home' -- "$cur"))
            ;;
        export)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--format --out --separator --open --close
                    --encoding --config --language --home' -- "$cur"))
            else
                _filedir kws
            fi
            ;;
        undo)
            COMPREPLY=($(compgen -W '--list --home' -- "$cur"))
            ;;
    esac
} &&
    complete -F _kwerda_cli kwerda-cli

# ex: filetype=sh
