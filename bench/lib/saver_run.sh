# Shared by the whole-process benchmarks of the saver (sourced, not run). Gives the run one
# work folder, its own X server, its own hives and its own XDG_RUNTIME_DIR: a saver exits at
# once when another saver of the same runtime folder is showing, even on another display.
#   bench_setup                       work folder, hives and runtime folder ($work)
#   bench_xvfb WxH                    (re)starts the Xvfb of this run, exports DISPLAY
#   bench_settings NAME=VALUE...      writes the user hive with these values
#   bench_median VALUES...            the median of the values
# bench/lib/xprobe.py reads the screen and the queue header (see its header).

bench_setup() {
  work=$(mktemp -d)
  xvfb=
  trap 'bench_stop_xvfb; rm -rf "$work"' EXIT
  mkdir -p "$work/install" "$work/runtime"
  chmod 700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
  export XDG_CACHE_HOME="$work/cache"
  printf 'Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\VB and VBA Program Settings\\Tavrin\\Moravin]\n"FilePath"="%s"\n' \
    "$work/install" >"$work/machine.reg"
  export MORAVIN_HIVES="$work"
}

bench_stop_xvfb() {
  if [ -n "${xvfb:-}" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=
  fi
}

bench_xvfb() {  # geometry
  bench_stop_xvfb
  rm -f "$work/displayfd"
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$1x24" 3>"$work/displayfd" >/dev/null 2>&1 &
  xvfb=$!
  local number
  read -r number <"$work/displayfd"
  export DISPLAY=":$number"
}

bench_settings() {  # NAME=VALUE...
  {
    printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Tavrin\\Moravin]\n'
    local pair
    for pair in "$@"; do printf '"%s"="%s"\n' "${pair%%=*}" "${pair#*=}"; done
  } >"$work/user.reg"
}

bench_median() {
  python3 -c "import statistics, sys; print(f'{statistics.median(map(float, sys.argv[1:])):.3f}')" "$@"
}

# Ends a saver started in the background: a key, then the process if it is still there.
bench_end_saver() {  # pid
  xdotool key Escape >/dev/null 2>&1 || true
  local i
  for i in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# The real wallpapers (Debian's plasma-workspace-wallpapers and mate-backgrounds), installed
# when missing: each plasma wallpaper at its largest size, then the MATE pictures; at most
# $1 of them, one a line.
bench_wallpapers() {  # count
  local need=()
  dpkg -s plasma-workspace-wallpapers >/dev/null 2>&1 || need+=(plasma-workspace-wallpapers)
  dpkg -s mate-backgrounds >/dev/null 2>&1 || need+=(mate-backgrounds)
  if [ ${#need[@]} -gt 0 ]; then
    local sudo
    sudo=$([ "$(id -u)" = 0 ] || echo sudo)
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
  fi
  { for d in /usr/share/wallpapers/*/contents/images; do
      { ls "$d"/5120x2880.jpg || ls -S "$d"/*.jpg "$d"/*.png || true; } 2>/dev/null | head -1 || true
    done | sort
    find /usr/share/backgrounds/mate -type f \( -name '*.jpg' -o -name '*.png' \) -size +300k | sort
  } | head -"$1" || true
}

bench_need_feh() {
  command -v feh >/dev/null && return
  local sudo
  sudo=$([ "$(id -u)" = 0 ] || echo sudo)
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends feh >/dev/null
}
