#!/usr/bin/env bash
# A match under the real xboard GUI, headless: an engine (YARVO's release
# build by default) against one of Debian's chess engines, in xboard's match
# mode on a private virtual X display, over the xboard protocol or over UCI
# (through polyglot, as xboard's -fUCI starts it). Prints the score, every
# illegal move, forfeit, loss on time, crash and hang, and how each engine
# used its clock: the mean time per move against the time it had.
#
# Usage: bench/match.sh [options]
#   --engine CMD        the engine under test (default: build/release/yarvo,
#                       built when missing); any command line
#   --plugin FILE       the engine installed with an xboard plugin entry
#                       (FILE.eng: "plugin spec 0.0", the command, variants):
#                       xboard registers it from its plugin folder and starts
#                       it by that entry (FILE must be in a folder xboard scans:
#                       /usr/share/games/plugins/xboard or /usr/local/...)
#   --proto xboard|uci  how the engine is spoken to (default xboard)
#   --opponent NAME     fairymax, phalanx, glaurung, hoichess, gnuchess,
#                       stockfish or any command (default fairymax)
#   --opponent-proto P  xboard|uci (default: uci for glaurung and stockfish)
#   --games N           games, colours alternating (default 10)
#   --tc SPEC           40/1 (40 moves in 1 minute), 2+0.1 (2 s + 0.1 s a
#                       move), 1s (1 second a move) (default 40/1)
#   --ini TEXT          lines for the engine's YARVO.ini, "\n"-separated
#                       (default: "mp 1" when the engine knows mp)
#   --ponder            both engines ponder (default: neither)
#   --out DIR           where games, logs and the report go
#                       (default: bench/out/match-<time>)
# Runs one xboard (and one Xvfb) of its own; run several at once for more
# games in parallel. Needs: xvfb, xboard, polyglot and the opponent's package,
# installed with apt-get when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export PATH="$PATH:/usr/games"

engine="" plugin="" proto=xboard opponent=fairymax opponent_proto="" games=10 tc=40/1
ini=default ponder=0 out=""
while [ $# -gt 0 ]; do
    case "$1" in
        --engine) engine=$2; shift 2 ;;
        --plugin) plugin=$2; shift 2 ;;
        --proto) proto=$2; shift 2 ;;
        --opponent) opponent=$2; shift 2 ;;
        --opponent-proto) opponent_proto=$2; shift 2 ;;
        --games) games=$2; shift 2 ;;
        --tc) tc=$2; shift 2 ;;
        --ini) ini=$2; shift 2 ;;
        --ponder) ponder=1; shift ;;
        --out) out=$2; shift 2 ;;
        -h|--help) sed -n '/^# Usage/,/^# Runs/p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "match: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done
case "$proto" in xboard|uci) ;; *) echo "match: --proto must be xboard or uci" >&2; exit 2 ;; esac
[[ "$games" =~ ^[1-9][0-9]*$ ]] || { echo "match: --games must be a positive number" >&2; exit 2; }

# ---- what is needed, installed when missing ----
declare -A package_of=([fairymax]=fairymax [phalanx]=phalanx [glaurung]=glaurung
    [hoichess]=hoichess [gnuchess]=gnuchess [stockfish]=stockfish)
packages=(xvfb xboard polyglot)
[ -n "${package_of[$opponent]:-}" ] && packages+=("${package_of[$opponent]}")
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
    echo "match: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}" >/dev/null
fi

if [ -n "$plugin" ]; then
    # The plugin format: the spec line, the command, the variants played.
    [ "$(sed -n 1p "$plugin")" = "plugin spec 0.0" ] ||
        { echo "match: $plugin is not an xboard plugin entry" >&2; exit 2; }
    sed -n 3p "$plugin" | tr ',' '\n' | grep -qx chess ||
        { echo "match: $plugin does not play chess" >&2; exit 2; }
    engine=$(sed -n 2p "$plugin")
elif [ -z "$engine" ]; then
    engine=$root/build/release/yarvo
    if [ ! -x "$engine" ]; then
        "$root/scripts/setup.sh"
        cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$root/build/release" -j8 --target yarvo >/dev/null
    fi
fi
if [ -z "$opponent_proto" ]; then
    case "$opponent" in glaurung|stockfish) opponent_proto=uci ;; *) opponent_proto=xboard ;; esac
fi

# ---- time control, in xboard's options ----
[[ "$tc" =~ ^([0-9]+/[0-9]+(:[0-9]+)?|[0-9]+\+[0-9.]+|[0-9]+s)$ ]] ||
    { echo "match: --tc must look like 40/1, 2+0.1 or 1s" >&2; exit 2; }
case "$tc" in
    */*) mps=${tc%%/*} minutes=${tc#*/}
         time_options=(-mps "$mps" -tc "$minutes")
         game_bound=$(awk -v m="$minutes" 'BEGIN { print int(2 * m * 60 * 4 + 30) }') ;;
    *+*) base=${tc%%+*} inc=${tc#*+}
         time_options=(-tc "$((base / 60)):$(printf '%02d' $((base % 60)))" -inc "$inc")
         game_bound=$(awk -v b="$base" -v i="$inc" 'BEGIN { print int(2 * (b + 150 * i) + 30) }') ;;
    *s)  st=${tc%s}
         # xboard reads minutes[:seconds]; whole seconds only.
         time_options=(-st "$((st / 60)):$(printf '%02d' $((st % 60)))")
         game_bound=$(awk -v s="$st" 'BEGIN { print int(2 * 150 * s + 30) }') ;;
    *)   echo "match: --tc must look like 40/1, 2+0.1 or 1s" >&2; exit 2 ;;
esac
timeout_seconds=$((games * game_bound + 60))

# ---- the run's folder: one working directory per engine ----
out=${out:-$root/bench/out/match-$(date +%Y%m%d-%H%M%S)-$$}
mkdir -p "$out/first" "$out/second" "$out/home"
out=$(cd "$out" && pwd)
: > "$out/exits.txt"

if [ "$ini" = default ]; then
    ini=""
    probe=$(mktemp -d)
    if (cd "$probe" && printf 'help\nexit\n' | timeout 20 sh -c "$engine" 2>/dev/null) |
        grep -q '^\(([^)]*)[0-9.]* \)\{0,1\}mp  '; then
        ini="mp 1"
    fi
    rm -rf "$probe"
fi
[ -z "$ini" ] || printf '%b\n' "$ini" > "$out/first/YARVO.ini"

# Each engine runs under a small wrapper that records how it ended, since
# xboard takes an engine that died for one that lost on time.
opponent_command=$opponent
[ -n "${package_of[$opponent]:-}" ] && opponent_command=$(command -v "$opponent")
for side in first second; do
    command=$engine
    [ "$side" = second ] && command=$opponent_command
    printf '#!/bin/sh\n# Starts the %s engine under the status recorder.\nexec python3 %q %q %s %s\n' \
        "$side" "$root/bench/match_wrap.py" "$out/exits.txt" "$side" "$command" > "$out/run-$side.sh"
    chmod +x "$out/run-$side.sh"
done

# ---- a private X display, and xboard's match ----
xvfb_pid="" xboard_pid=""
cleanup() {
    [ -z "$xboard_pid" ] || kill "$xboard_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
[ -s "$out/display" ] || { echo "match: Xvfb did not start (see $out/xvfb.log)" >&2; exit 1; }
export DISPLAY=":$(head -1 "$out/display")"

# xboard's settings live in the run's folder, never in the user's own file.
settings=(-settingsFile "$out/xboardrc" -saveSettingsFile "$out/xboardrc")
first_engine=(-fcp "$out/run-first.sh" -fd "$out/first")
if [ -n "$plugin" ]; then
    # xboard adds an engine to its list when it finds a plugin entry newer
    # than its saved settings; a short match between two copies of the
    # opponent, saved on exit, does that. The match proper then names the
    # engine by its entry (-fe), so xboard starts it as it registered it.
    (cd "$out" && timeout 120 xboard -noGUI -mg 1 -tc 0:01 -inc 0 -xponder \
        -fcp "$opponent_command" -fd "$out/second" -scp "$opponent_command" -sd "$out/second" \
        "${settings[@]}" -saveSettingsOnExit true -popupExitMessage false -soundProgram "" \
        >"$out/register.log" 2>&1) || true
    grep -qxF "$engine" "$out/xboardrc" ||
        { echo "match: xboard did not register $plugin (see $out/xboardrc)" >&2; exit 1; }
    # The list names an entry without a nickname by its program's name.
    nickname=$(basename "${engine%% *}")
    echo "   xboard registered the plugin entry: $engine, as $nickname"
    first_engine=(-fe "$nickname" -fd "$out/first")
fi

uci_first=() uci_second=()
[ "$proto" = uci ] && uci_first=(-fUCI)
[ "$opponent_proto" = uci ] && uci_second=(-sUCI)
ponder_option=-xponder
[ "$ponder" = 1 ] && ponder_option=-ponder
echo "== match: $engine ($proto) vs $opponent ($opponent_proto), $games games at $tc${ini:+, YARVO.ini: $(printf '%b' "$ini" | tr '\n' ';')}"
echo "   folder: $out"
start=$(date +%s)
set +e
# The settings file comes first: -fe looks the engine up in the list it holds.
(cd "$out" && HOME="$out/home" exec timeout --kill-after=10 "$timeout_seconds" xboard -noGUI \
    -mg "$games" "${time_options[@]}" "$ponder_option" \
    "${settings[@]}" "${first_engine[@]}" "${uci_first[@]}" \
    -scp "$out/run-second.sh" -sd "$out/second" "${uci_second[@]}" \
    -adapterCommand 'polyglot -noini -ec "%fcp" -ed "%fd"' \
    -sgf "$out/games.pgn" -pgnExtendedInfo true -debug -nameOfDebugFile "$out/debug.txt" \
    -autoCallFlag true -matchPause 1000 -saveSettingsOnExit false -popupExitMessage false \
    -soundProgram "" -niceEngines 0 >"$out/xboard.log" 2>&1) &
xboard_pid=$!
wait "$xboard_pid"
xboard_status=$?
xboard_pid=""
set -e
echo "   wall time: $(( $(date +%s) - start )) s"
[ -z "$plugin" ] || echo "   xboard started: $(grep -m1 '^StartChildProcess' "$out/debug.txt" || echo nothing)"

python3 "$root/bench/match_report.py" --pgn "$out/games.pgn" --debug "$out/debug.txt" \
    --exits "$out/exits.txt" --xboard-log "$out/xboard.log" --xboard-status "$xboard_status" \
    --games "$games" --tc "$tc" | tee "$out/report.txt"
