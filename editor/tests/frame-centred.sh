#!/usr/bin/env bash
# The main window under a real window manager (Xvfb and openbox), as a user first sees it:
# its frame, title bar included, stands in the middle of the work area.
# Usage: frame-centred.sh SEALMAKER
set -euo pipefail
sealmaker=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb writes the number it took once it is ready.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# The window manager is up once it has claimed the screen.
for _ in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

"$sealmaker" >"$work/sealmaker.log" 2>&1 &
pids+=($!)
window=$(timeout 60 xdotool search --sync --name '明湖星辰' | head -n1)

# The frame is the window manager's parent of the program's window.
frame_box() {
  local parent
  parent=$(xwininfo -id "$window" -tree | awk '/Parent window id/{print $4}')
  xwininfo -id "$parent" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
read -r rw rh < <(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
# The window is placed, framed and centred again as events arrive: wait for it to settle in the
# middle, for at most half a minute.
for _ in $(seq 300); do
  read -r x y w h < <(frame_box)
  left=$x; right=$((rw - x - w)); top=$y; bottom=$((rh - y - h))
  if [ "$w" -gt 0 ] && [ $((left - right)) -ge -1 ] && [ $((left - right)) -le 1 ] &&
     [ $((top - bottom)) -ge -1 ] && [ $((top - bottom)) -le 1 ]; then
    echo "frame ${w}x${h} at ${x},${y}: ${left} px left, ${right} right, ${top} above, ${bottom} below"
    exit 0
  fi
  sleep 0.1
done
echo "frame ${w}x${h} at ${x},${y} is not centred: ${left} px left, ${right} right, ${top} above, ${bottom} below" >&2
exit 1
