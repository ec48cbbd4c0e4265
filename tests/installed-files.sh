#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop and a shell find there:
# man pages that render, an AppStream file and a desktop entry that validate, the icon at
# every hicolor size, and bash completion for sealrender.
# Usage: installed-files.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
failures=0
check() { # description, command...
    local what=$1
    shift
    if "$@" >/dev/null 2>&1; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}

check "programs installed" test -x "$prefix/bin/sealmaker" -a -x "$prefix/bin/sealrender" -a -x "$prefix/bin/sealserver"

unit=$prefix/lib/systemd/system/sealserver.service
check "systemd unit installed" test -f "$unit"
check "unit starts the installed server" grep -qx "ExecStart=$prefix/bin/sealserver --listen 127.0.0.1:8080" "$unit"
for setting in DynamicUser=yes NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes CapabilityBoundingSet=; do
    check "unit sets $setting" grep -qx "$setting" "$unit"
done
if command -v systemd-analyze >/dev/null; then
    check "unit verifies (systemd-analyze)" bash -c "test -z \"\$(systemd-analyze verify '$unit' 2>&1)\""
fi

for page in sealrender sealmaker; do
    file=$share/man/man1/$page.1
    check "$page(1) installed" test -f "$file"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>&1)
    check "$page(1) renders with its name" grep -q "^NAME" <<<"$text"
    check "$page(1) names the program" grep -q "$page -" <<<"$text"
    check "$page(1) shows Chinese text" grep -q "公章\|幼圆" <<<"$text"
done
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$share/man/man1/sealrender.1")
for option in --diameter-mm --format --output-dir --version; do
    check "sealrender(1) lists $option" grep -q -- "$option" <<<"$text"
done

check "metainfo validates" appstreamcli validate --no-net --pedantic \
    "$share/metainfo/org.example.sealmaker.metainfo.xml"
check "desktop entry validates" desktop-file-validate \
    "$share/applications/org.example.sealmaker.desktop"

for size in 16 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x${size}/apps/sealmaker.png
    check "icon at $size px" test "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${size}x${size}"
done
check "scalable icon" grep -q "<svg" "$share/icons/hicolor/scalable/apps/sealmaker.svg"
check "no bitmap in the scalable icon" bash -c "! grep -q '<image' '$share/icons/hicolor/scalable/apps/sealmaker.svg'"

completion=$share/bash-completion/completions/sealrender
complete_words() { # words of the command line, the last being completed
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _sealrender
             printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
check "completion of --sty" test "$(complete_words sealrender --sty)" = "--style"
check "completion of --dia" test "$(complete_words sealrender --dia)" = "--diameter-mm"
check "completion offers the list's faces" grep -qx "隶书" <<<"$(complete_words sealrender --style '')"
family=$(fc-list : family | head -n 1 | cut -d, -f1)
check "completion offers installed faces ($family)" \
    grep -qxF "${family// /\\ }" <<<"$(complete_words sealrender --style '')"
check "completion of colours" test "$(complete_words sealrender --color b)" = "blue"
check "completion of shapes" test "$(complete_words sealrender --shape e)" = "ellipse"
# Every option of the help is offered.
help_options=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/sealrender" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u)
offered=$(complete_words sealrender -)
for option in $help_options; do
    check "completion offers $option" grep -qx -- "$option" <<<"$offered"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
