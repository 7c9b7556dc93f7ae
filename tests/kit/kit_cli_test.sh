#!/usr/bin/env bash
# Builds, checks, dumps and rebuilds the example project through the command
# line, and makes sure bad source writes nothing.
set -u
kit=$1
example=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$kit" build "$example" -o "$work/game" || fail "example does not build"
"$kit" check "$work/game" >"$work/check.txt" || fail "example fails the check: $(cat "$work/check.txt")"

# Routes: both rows of the example's choice end at the title, every page is
# shown, and the graph is written; check --routes passes it.
"$kit" routes "$work/game" --dot "$work/routes.dot" >"$work/routes.txt" ||
  fail "routes: $(cat "$work/routes.txt")"
grep -q '^  title return at script 1 record 0' "$work/routes.txt" || fail "routes: $(cat "$work/routes.txt")"
grep -q '^    reached by 2 paths$' "$work/routes.txt" || fail "routes paths: $(cat "$work/routes.txt")"
grep -A1 '^Messages never shown$' "$work/routes.txt" | grep -q '(none)' || fail "routes: unshown pages"
grep -q '^digraph routes' "$work/routes.dot" || fail "routes --dot"
"$kit" check "$work/game" --routes >"$work/check.txt" || fail "check --routes: $(cat "$work/check.txt")"
if command -v dot >/dev/null 2>&1; then
  "$kit" routes "$work/game" --svg "$work/routes.svg" >/dev/null || fail "routes --svg"
  grep -q '<svg' "$work/routes.svg" || fail "routes --svg wrote no SVG"
fi

# A path longer than --max-steps is cut off, and said to be.
"$kit" routes "$work/game" --max-steps 10 >"$work/routes.txt" || fail "routes --max-steps"
grep -q '^  cut off at script 1 record ' "$work/routes.txt" || fail "routes --max-steps: $(cat "$work/routes.txt")"
if "$kit" routes "$work/game" --max-steps 0 >/dev/null 2>&1; then fail "routes took --max-steps 0"; fi

# Routes draws nothing unless asked; drawn or not, the listing and the graph
# are the same, on a generated game with fades, characters, a choice in each
# of its scripts and a state that splits as well as merges.
generator=$(dirname "$0")/../../bench/make_large_game.py
python3 "$generator" "$kit" "$work/large" --size S --pictures 16 --messages 400 --scripts 12 \
  >/dev/null || fail "the game generator"
for mode in quick draw; do
  flag=$([ $mode = draw ] && echo --draw)
  "$kit" routes "$work/large/game" --dot "$work/large-$mode.dot" $flag |
    grep -v '^Explored in' >"$work/large-$mode.txt" || fail "routes $flag on the generated game"
done
grep -q '^Routes: 1 ending, 12 choice states' "$work/large-quick.txt" ||
  fail "generated game: $(head -1 "$work/large-quick.txt")"
cmp -s "$work/large-quick.txt" "$work/large-draw.txt" || fail "routes --draw lists another story"
cmp -s "$work/large-quick.dot" "$work/large-draw.dot" || fail "routes --draw draws another graph"

# A page no path shows fails check --routes, naming it.
cp -r "$example" "$work/unshown"
printf '@50\n誰も読まない\n' >>"$work/unshown/messages.txt"
"$kit" build "$work/unshown" -o "$work/unshowngame" || fail "unshown build"
if "$kit" check "$work/unshowngame" --routes >"$work/check.txt"; then fail "check --routes passed"; fi
grep -q '^routes: message 50: never shown on any path "誰も読まない"$' "$work/check.txt" ||
  fail "check --routes: $(cat "$work/check.txt")"

# Round trip: sources dumped from the game build the same bytes again.
"$kit" dump "$work/game" -o "$work/project" || fail "dump -o"
"$kit" build "$work/project" -o "$work/game2" || fail "dumped sources do not build"
for f in SCR.ifx GRP.ifx MSG.dat VFN.dat Sound/M00.wav; do
  cmp -s "$work/game/$f" "$work/game2/$f" || fail "$f differs after the round trip"
done
"$kit" dump "$work/game/SCR.ifx" | grep -q '^label TITLE$' || fail "script listing"

# Bad source: file:line: message on stderr, exit 1, no output files.
cp -r "$example" "$work/bad"
printf 'label TITLE\n  title\n  jump TOOLONGNAME\n' >"$work/bad/scripts/0001.tvs"
if "$kit" build "$work/bad" -o "$work/badgame" 2>"$work/err.txt"; then fail "bad source built"; fi
grep -q '0001.tvs:3: label name longer than 8' "$work/err.txt" || fail "error text: $(cat "$work/err.txt")"
[ ! -e "$work/badgame" ] || fail "bad source wrote output"

# A jump to a label no script defines stops the build at its line.
cp -r "$example" "$work/nolabel"
printf '  jump NOWHERE\n' >>"$work/nolabel/scripts/0002.tvs"
if "$kit" build "$work/nolabel" -o "$work/nolabelgame" 2>"$work/err.txt"; then fail "jump to nothing built"; fi
grep -q "0002.tvs:$(wc -l <"$work/nolabel/scripts/0002.tvs"): label 'NOWHERE' does not exist" "$work/err.txt" ||
  fail "missing label: $(cat "$work/err.txt")"

# Watch: builds, rebuilds what an edit saved by rename changed, reports a
# broken source with its line and goes on, and ends on Ctrl+C (SIGINT).
cp -r "$example" "$work/live"
"$kit" watch "$work/live" "$work/livegame" >"$work/watch.out" 2>"$work/watch.err" &
watcher=$!
wait_for() {  # FILE PATTERN: up to 10 s
  for _ in $(seq 100); do grep -q "$2" "$1" && return 0; sleep 0.1; done
  fail "watch: no '$2' in $1: $(cat "$work/watch.out" "$work/watch.err")"
}
wait_for "$work/watch.out" '^torvane-kit: watching'
cmp -s "$work/game/MSG.dat" "$work/livegame/MSG.dat" || fail "watch: first build differs"
sed 's/こんにちは。/おはよう。/' "$example/messages.txt" >"$work/messages.new"
mv "$work/messages.new" "$work/live/messages.txt"
wait_for "$work/watch.out" 'built in [0-9]* ms: MSG.dat$'
"$kit" dump "$work/livegame/MSG.dat" | grep -q 'おはよう。' || fail "watch: new text not in MSG.dat"
printf '  fly 3\n' >>"$work/live/scripts/0002.tvs"
wait_for "$work/watch.err" "0002.tvs:$(wc -l <"$work/live/scripts/0002.tvs"): unknown mnemonic 'fly'"
wait_for "$work/watch.out" 'build failed (1 error)'
"$kit" dump "$work/livegame/MSG.dat" | grep -q 'おはよう。' || fail "watch: a failed build changed the game"
kill -INT "$watcher"
wait "$watcher" || fail "watch: Ctrl+C ended with $?"
grep -q '^torvane-kit: stopped watching' "$work/watch.out" || fail "watch did not stop in order"
if ls "$work/livegame" | grep -q '\.tmp-'; then fail "watch left a temporary file"; fi

# Translations: the template names the choices that reach each choice list;
# an untranslated copy only warns, a page too long for any line fails the
# check with its line and number, and the build refuses it.
"$kit" translate extract "$example" -o "$work/game.pot" --routes >/dev/null || fail "translate extract"
grep -q '^#\. offered after no choice$' "$work/game.pot" || fail "extract --routes: $(cat "$work/game.pot")"
cp -r "$example" "$work/translated"
mkdir "$work/translated/lang"
sed 's/^"Language: \\n"$/"Language: en\\n"/' "$work/game.pot" >"$work/translated/lang/en.po"
"$kit" translate check "$work/translated" "$work/translated/lang/en.po" >"$work/tr.txt" ||
  fail "an untranslated copy failed the check"
grep -q 'message 1: warning: not translated$' "$work/tr.txt" || fail "translate check: $(cat "$work/tr.txt")"
line=$(grep -n '^msgctxt "1"$' "$work/translated/lang/en.po" | cut -d: -f1)
awk '/^msgctxt "1"$/ { page = 1 } page && /^msgstr ""$/ { $0 = "msgstr \"" sprintf("%0100d", 0) "\""; page = 0 } { print }' \
  "$work/translated/lang/en.po" >"$work/tr.po" && mv "$work/tr.po" "$work/translated/lang/en.po"
if "$kit" translate check "$work/translated" "$work/translated/lang/en.po" 2>"$work/tr.txt" >/dev/null; then
  fail "translate check passed a word wider than a line"
fi
grep -q "en.po:$line: message 1: a line had to break inside a word" "$work/tr.txt" ||
  fail "translate check: $(cat "$work/tr.txt")"
if "$kit" build "$work/translated" -o "$work/trgame" 2>/dev/null; then fail "build took a failing translation"; fi

# A broken game: exit 1 and a finding that names the file.
rm "$work/game/Sound/M00.wav"
if "$kit" check "$work/game" >"$work/check.txt"; then fail "check passed a broken game"; fi
grep -q '^Sound/M00.wav: missing' "$work/check.txt" || fail "finding: $(cat "$work/check.txt")"
echo "kit command line ok"
