# bash completion for tessaroll-cli

_tessaroll_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="list show set add duplicate delete delete-all import-scan import-csv import-json export-csv
                    export-json backup restore merge sync attach detach save-attachment renew expired expiring analytics costs rate"
    # The key is never given as license_key=KEY: alone, it is read from standard input.
    local columns="vendor category app_name version licensee notes type expiry_date support_contact
                   app_type cost platform os_version license_interval architecture calendar_enabled currency_code"
    COMPREPLY=()

    if [[ $prev == --folder ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
    fi
    if [[ $prev == --db ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
    fi

    # The command, and how many of its operands come before the word being completed.
    local i command= operands=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --db | --search | --category | --license-type | --app-type | --days | --on | --price | --currency | --until | --months | --folder | --passphrase-fd) ((i++)) ;;
        -*) ;;
        *)
            if [[ -z $command ]]; then
                command=${COMP_WORDS[i]}
            else
                ((operands++))
            fi
            ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--db --help --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        fi
        return
    fi

    local options= file_operand=0
    case $command in
    list) options="--search --category --license-type --app-type --json --reveal" ;;
    show) options="--reveal --json" ;;
    delete-all) options="--yes" ;;
    merge) options="--dry-run --json" file_operand=1 ;;
    expired | analytics) options="--json" ;;
    expiring) options="--days --json" ;;
    renew) options="--on --price --currency --until" ;;
    costs) options="--months --json" ;;
    rate)
        options="--on --json"
        if ((operands == 0)) && [[ $cur != -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "list set delete converted" -- "$cur")
            return
        fi
        ;;
    sync) options="--folder --json --passphrase-fd --change-passphrase" ;;
    import-scan | import-csv | import-json | export-csv | export-json | backup | restore) file_operand=1 ;;
    attach | save-attachment) file_operand=2 ;; # after the licence ID
    esac
    case $prev in
    --search | --category | --license-type | --app-type | --days | --on | --price | --currency | --until | --months | --passphrase-fd) return ;; # free text
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$cur")
    elif [[ $command == set && $operands -ge 1 && $cur != *=* ]]; then # COLUMN=VALUE after the ID
        compopt -o nospace 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -S = -W "$columns" -- "$cur"; compgen -S ' ' -W license_key -- "$cur")
    elif ((file_operand > 0 && operands + 1 == file_operand)); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -F _tessaroll_cli tessaroll-cli
