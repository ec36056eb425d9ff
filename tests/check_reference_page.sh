#!/bin/sh
# The HTML module reference in a real browser: loads the page in headless
# Chromium and checks, from the rendered page, that every module of the pack
# has its section (with its heading and its line in the contents) and that
# every picture of the page's folder is on the page and renders; keeps a
# screenshot of the page in OUT_DIR. With --break-picture the first picture's
# data is spoiled first, so that the check must fail (the check's own test).
# Skipped (exit 77) only when there is no chromium.
# usage: check_reference_page.sh [--break-picture] PAGE OUT_DIR TQHOST LIB
set -eu
broken=no
if [ "$1" = "--break-picture" ]; then broken=yes; shift; fi
page=$1 out=$2 tqhost=$3 lib=$4
chromium=${CHROMIUM:-chromium}
if ! command -v "$chromium" >/dev/null 2>&1; then
    echo "skipped: no $chromium on this machine (scripts/install-deps.sh installs Debian's chromium)"
    exit 77
fi
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the page must show: the pack's module ids and the folder's pictures.
ids=$("$tqhost" list "$lib" | awk '/^[0-9]/ { print $2 }')
pictures=$(cd "$(dirname "$page")" && ls -- *.svg)
[ -n "$ids" ] || { echo "tqhost lists no module of $lib"; exit 1; }
as_js_list() { printf '%s\n' "$@" | sed 's/.*/"&",/' | tr -d '\n'; }

tested="$work/page.html"
if [ $broken = yes ]; then
    sed '0,/data:image\/svg+xml;base64,/s//data:image\/svg+xml;base64,broken/' "$page" > "$tested"
else
    cp "$page" "$tested"
fi
# The check runs in the page once it has loaded and writes what it found into it.
cat >> "$tested" <<SCRIPT
<script>
window.addEventListener("load", () => {
  const problems = [];
  for (const id of [$(as_js_list $ids)]) {
    const section = document.getElementById(id);
    const heading = section && section.querySelector("h2");
    if (!heading || heading.getBoundingClientRect().height === 0) problems.push("no section for " + id);
    if (!document.querySelector('#contents a[href="#' + id + '"]')) problems.push("no contents line for " + id);
  }
  for (const file of [$(as_js_list $pictures)]) {
    const image = document.querySelector('img[data-file="' + file + '"]');
    if (!image) problems.push("no picture " + file);
    else if (!image.complete || image.naturalWidth === 0 || image.getBoundingClientRect().height === 0)
      problems.push("the picture " + file + " does not render");
  }
  const result = document.createElement("pre");
  result.id = "check-result";
  result.textContent = problems.length ? problems.join("\n") : "every section and picture is there";
  document.body.appendChild(result);
});
</script>
SCRIPT

# A fresh profile, no network, no sandbox only as root (where it cannot start).
browse() {
    sandbox=""
    [ "$(id -u)" -ne 0 ] || sandbox=--no-sandbox
    rm -rf "$work/profile"
    # shellcheck disable=SC2086
    "$chromium" --headless --disable-gpu --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync $sandbox --user-data-dir="$work/profile" \
        --window-size=1200,1600 "$@" 2>>"$work/chromium.log"
}
if [ $broken = no ]; then
    browse --screenshot="$out/modules.png" "file://$(realpath "$page")" >/dev/null
    [ -s "$out/modules.png" ] || { echo "no screenshot"; cat "$work/chromium.log"; exit 1; }
    echo "screenshot: $out/modules.png"
fi
browse --dump-dom "file://$tested" > "$work/dom.html"
found=$(sed -n '/<pre id="check-result">/,/<\/pre>/p' "$work/dom.html" | sed 's/<[^>]*>//g')
[ -n "$found" ] || { echo "the check did not run in the page"; cat "$work/chromium.log"; exit 1; }
echo "$found"
[ "$found" = "every section and picture is there" ]
