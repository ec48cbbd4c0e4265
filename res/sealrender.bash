# bash completion for sealrender
_sealrender() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    case $prev in
        --style|--main-text-style|--sub-text1-style|--sub-text2-style|--bottom-text-style)
            # The faces of the list and the forms, then every family fontconfig knows.
            local families
            families=$(printf '%s\n' 宋体 隶书 幼圆 仿宋 楷体 黑体 Arial
                       fc-list : family 2>/dev/null | tr ',' '\n' | sort -u)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$families" -- "$cur"))
            COMPREPLY=("${COMPREPLY[@]// /\\ }")
            return ;;
        --color) COMPREPLY=($(compgen -W "red blue purple" -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W "bmp png svg pdf" -- "$cur")); return ;;
        --shape) COMPREPLY=($(compgen -W "circle ellipse rectangle" -- "$cur")); return ;;
        --unit) COMPREPLY=($(compgen -W "mm px" -- "$cur")); return ;;
        --cut) COMPREPLY=($(compgen -W "relief intaglio" -- "$cur")); return ;;
        --form) COMPREPLY=($(compgen -W "发票专用章 公章 公章40 公章38 合同专用章 合同专用章方22
            合同专用章方25 财务专用章 财务专用章方22 财务专用章方25 法定代表人名章方20
            法定代表人名章方25 法定代表人名章圆25 invoice official official-40 official-38
            contract contract-square-22 contract-square-25 finance finance-square-22
            finance-square-25 name-square-20 name-square-25 name-round-25" -- "$cur")); return ;;
        --text-direction) COMPREPLY=($(compgen -W "columns rows" -- "$cur")); return ;;
        --main-text-weight|--sub-text1-weight|--sub-text2-weight|--bottom-text-weight)
            COMPREPLY=($(compgen -W "normal bold" -- "$cur")); return ;;
        --main-text-font-file|--sub-text1-font-file|--sub-text2-font-file|--bottom-text-font-file)
            COMPREPLY=($(compgen -f -X '!*.@(ttf|otf|ttc|TTF|OTF|TTC)' -- "$cur") \
                       $(compgen -d -- "$cur")); return ;;
        --bits) COMPREPLY=($(compgen -W "1 4 8 24" -- "$cur")); return ;;
        --design) COMPREPLY=($(compgen -f -X '!*.json' -- "$cur") $(compgen -d -- "$cur")); return ;;
        --output-dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        -o|--output|--save-design) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --main-text|--sub-text1|--sub-text2|--main-width|--seal-size|--star-size|\
        --char-spacing|--char-height|--text-inset|--sub-text1-size|--sub-text1-width|\
        --sub-text1-offset|--sub-text2-size|--sub-text2-width|--sub-text2-offset|\
        --scale|--diameter-mm|--height-mm|--dpi|--bottom-text|--bottom-text-size|\
        --bottom-text-width|\
        --bottom-text-spacing|--bottom-text-inset|--bottom-text-span|--border-width|\
        --inner-ring|--inner-ring-width|--seal-height|--corner-radius|--main-text-span|\
        --wear|--wear-seed|--dataset|--seed|--shard|--image-size|--rotation)
            return ;; # a value of the user's own
        --augment) COMPREPLY=($(compgen -W "none default" -- "$cur")); return ;;
        --image-format) COMPREPLY=($(compgen -W "jpg png" -- "$cur")); return ;;
        --charset) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --dataset-merge) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--style --main-text --main-width --seal-size --star-size
            --char-spacing --char-height --text-inset --star --no-star --color --sub-text1
            --sub-text1-size --sub-text1-width --sub-text1-offset --sub-text2 --sub-text2-size
            --sub-text2-width --sub-text2-offset --no-validate -o --output --format --bits
            --scale --diameter-mm --height-mm --dpi --transparent --trace --design --output-dir
            --save-design -h --help -V --version --bottom-text --bottom-text-size
            --bottom-text-width --bottom-text-spacing --bottom-text-inset --bottom-text-span
            --border-width --inner-ring --inner-ring-width --shape --seal-height
            --corner-radius --text-direction --complete-name --main-text-span --wear --wear-seed
            --main-text-style --main-text-weight --main-text-font-file --sub-text1-style
            --sub-text1-weight --sub-text1-font-file --sub-text2-style --sub-text2-weight
            --sub-text2-font-file --bottom-text-style --bottom-text-weight
            --bottom-text-font-file --form --unit --width --height --sub-text1-top
            --sub-text1-middle --sub-text1-length --sub-text1-spacing --sub-text2-top
            --sub-text2-middle --sub-text2-length --sub-text2-spacing --bottom-text-top --strict --time-limit --cut --dataset --seed --shard --augment --resume --rotation --charset --dataset-merge
            --image-size --image-format" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -F _sealrender sealrender
