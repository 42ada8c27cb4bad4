#!/usr/bin/env bash
# The package check: builds the Debian package, checks it with lintian (no
# errors), installs it with dpkg, reads the simulated ENE chip with the
# installed terminal front end against a data folder made here from the
# installed examples, checks that the installed program's own default data
# folder is the XDG one, and removes the package again. Installs packages:
# run it as root (CI) or with sudo at hand.
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"

tmp=$(mktemp -d)
installed=0
cleanup() {
  if ((installed)); then $SUDO dpkg -r zoltrav-jig >/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "package check: $*" >&2; exit 1; }

bash scripts/package.sh "$tmp/dist"
deb=$(ls "$tmp"/dist/zoltrav-jig_*.deb)

echo "== lintian $deb"
lintian --fail-on error --tag-display-limit 0 "$deb"

echo "== dpkg -i"
$SUDO dpkg -i "$deb"
installed=1
for f in /usr/bin/zoltrav-jig /usr/bin/zoltrav-jig-cli /usr/lib/udev/rules.d/70-zoltrav-jig.rules \
         /usr/share/applications/zoltrav-jig.desktop \
         /usr/share/icons/hicolor/scalable/apps/zoltrav-jig.svg \
         /usr/share/man/man1/zoltrav-jig-cli.1.gz /usr/share/doc/zoltrav-jig/README.md \
         /usr/share/doc/zoltrav-jig/copyright /usr/share/doc/zoltrav-jig/THIRD-PARTY-NOTICES.md \
         /usr/share/doc/zoltrav-jig/examples/README.md \
         "/usr/share/doc/zoltrav-jig/examples/MB connection ENE.txt" \
         "/usr/share/doc/zoltrav-jig/examples/MEC settings.txt" \
         /usr/share/doc/zoltrav-jig/examples/NUVOTON.vss; do
  [[ -e $f ]] || fail "the package did not install $f"
done
grep -qx "License: GPL-3+" /usr/share/doc/zoltrav-jig/copyright ||
  fail "the copyright file does not say GPL-3+"

echo "== the installed program reads the simulated ENE chip"
mkdir "$tmp/data"
cp /usr/share/doc/zoltrav-jig/examples/*.txt /usr/share/doc/zoltrav-jig/examples/*.vss "$tmp/data/"
/usr/bin/zoltrav-jig-cli --simulate --data-dir "$tmp/data" ene read "$tmp/chip" --board LA-8681P --cable 30
size=$(stat -c %s "$tmp/chip.bin" 2>/dev/null || echo none)
[[ $size == 131072 ]] || fail "chip.bin is $size bytes, not 131072"

echo "== the installed program's default data folder"
mkdir -p "$tmp/home" "$tmp/xdg/zoltrav-jig"
cp "$tmp/data/MB connection ENE.txt" "$tmp/xdg/zoltrav-jig/"
env -u XDG_CONFIG_HOME HOME=$tmp/home XDG_DATA_HOME=$tmp/xdg /usr/bin/zoltrav-jig-cli --simulate ene read "$tmp/xdg-chip" \
  --board LA-8681P --cable 30 >/dev/null || fail "no read from \$XDG_DATA_HOME/zoltrav-jig"
[[ $(stat -c %s "$tmp/xdg-chip.bin") == 131072 ]] || fail "xdg-chip.bin is not 131072 bytes"
# No folder chosen before (~/.config/zoltrav-jig/settings.txt under the
# fresh home): the default, and one line of where the lists go.
out=$(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$tmp/home" /usr/bin/zoltrav-jig-cli --simulate \
        ene read "$tmp/none" --board LA-8681P --cable 30 || true)
grep -qF "Looked in: $tmp/home/.local/share/zoltrav-jig (choose another folder with --data-dir)" \
  <<<"$out" || fail "no \"Looked in\" line naming ~/.local/share/zoltrav-jig: $out"
grep -qF "None of the JIG's lists is in $tmp/home/.local/share/zoltrav-jig: put them there (examples lie in /usr/share/doc/zoltrav-jig/examples), or choose their folder with --data-dir" \
  <<<"$out" || fail "no line of what to do without the lists: $out"

echo "== dpkg -r"
$SUDO dpkg -r zoltrav-jig
installed=0
[[ ! -e /usr/bin/zoltrav-jig-cli ]] || fail "dpkg -r left /usr/bin/zoltrav-jig-cli"
echo "package check passed"
