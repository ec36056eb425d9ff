#!/bin/sh
# The HTML module reference in a real browser: loads the page in headless
# Chromium, 600 pixels wide, and checks from the rendered page that every
# module of the pack has its section (with its heading and its line in the
# contents), that every picture of the page's folder is on the page and
# renders, that every link leads somewhere: a contents line to its section,
# a link to a file to a file the browser loads (inside the package, for a
# page from a zip), and that no table runs off the page's right edge (a table
# wider than the window scrolls in its own box). Keeps screenshots of the page
# in OUT_DIR, 1200 and 600 pixels wide.
# --zip ZIP: the page is PAGE inside the zip, unpacked as a user would.
# --break WHAT: the page is spoiled first, so that the check must fail (the
# check's own tests): "picture" spoils the first picture's data, "link" the
# first link to a file, "layout" lets the tables overflow.
# Skipped (exit 77) only when there is no chromium.
# usage: check_reference_page.sh [--zip ZIP] [--break picture|link|layout] PAGE OUT_DIR LIB TQHOST...
set -eu
zip="" broken=""
while :; do
    case "$1" in
        --zip) zip=$2; shift 2 ;;
        --break) broken=$2; shift 2 ;;
        *) break ;;
    esac
done
page=$1 out=$2 lib=$3
shift 3
chromium=${CHROMIUM:-chromium}
if ! command -v "$chromium" >/dev/null 2>&1; then
    echo "skipped: no $chromium on this machine (scripts/install-deps.sh installs Debian's chromium)"
    exit 77
fi
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Links to files must stay within what the reader has: the unpacked package.
root=/
if [ -n "$zip" ]; then
    mkdir "$work/unpacked"
    (cd "$work/unpacked" && cmake -E tar xf "$zip")
    page="$work/unpacked/$page" root="$work/unpacked"
fi
[ -f "$page" ] || { echo "no page $page"; exit 1; }
page=$(realpath "$page") root=$(realpath "$root")

# What the page must show: the pack's module ids and the folder's pictures.
ids=$("$@" list "$lib" | tr -d '\r' | awk '/^[0-9]/ { print $2 }')  # Windows line ends
pictures=$(cd "$(dirname "$page")" && ls -- *.svg)
[ -n "$ids" ] || { echo "tqhost lists no module of $lib"; exit 1; }
as_js_list() { printf '%s\n' "$@" | sed 's/.*/"&",/' | tr -d '\n'; }

# The checked copy lives apart from the page; its base address is the page's
# folder, so that its links lead where the page's own do.
tested="$work/page.html"
base="<base href=\"file://$(dirname "$page")/\">"
case "$broken" in
    "") sed "s|<head>|<head>$base|" "$page" ;;
    picture) sed "s|<head>|<head>$base|; 0,/data:image\/svg+xml;base64,/s//data:image\/svg+xml;base64,broken/" "$page" ;;
    link) sed "0,/href=\"\([^#\"]*\)\//s//href=\"\1\/no-such-/; s|<head>|<head>$base|" "$page" ;;
    layout) sed "s|</head>|<style>div.table{overflow:visible}</style></head>|; s|<head>|<head>$base|" "$page" ;;
    *) echo "unknown --break $broken"; exit 1 ;;
esac > "$tested"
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
  const root = "file://$root" + ("$root".endsWith("/") ? "" : "/");
  for (const link of document.querySelectorAll("a[href]")) {
    const target = link.getAttribute("href");
    if (target.startsWith("#")) {
      if (!document.getElementById(target.slice(1))) problems.push("the link " + target + " leads to no section");
      continue;
    }
    if (!link.href.startsWith(root)) { problems.push("the link " + target + " leads out of " + root); continue; }
    const request = new XMLHttpRequest();
    try {
      request.open("GET", link.href, false);
      request.send();
      if (request.responseText.length === 0) problems.push("the link " + target + " leads to an empty file");
    } catch (error) {
      problems.push("the link " + target + " does not load (" + error.name + ")");
    }
  }
  const width = document.documentElement.clientWidth;
  if (document.documentElement.scrollWidth > width) problems.push("the page is wider than the window");
  for (const table of document.querySelectorAll("table")) {
    const box = table.parentElement;
    const scrolls = ["auto", "scroll"].includes(getComputedStyle(box).overflowX);
    const right = (scrolls ? box : table).getBoundingClientRect().right;
    if (right > width) {
      const heading = table.closest("section, nav").querySelector("h2").textContent;
      problems.push("a table of " + heading + " runs off the window: " + Math.round(right) + " of " + width + " px");
    }
  }
  const result = document.createElement("pre");
  result.id = "check-result";
  result.textContent = problems.length ? problems.join("\n") : "every section, picture and link is there";
  document.body.appendChild(result);
});
</script>
SCRIPT

# A fresh profile, no network, no sandbox only as root (where it cannot start).
# Pages from files may load other files: the links are followed that way.
browse() {
    sandbox=""
    [ "$(id -u)" -ne 0 ] || sandbox=--no-sandbox
    rm -rf "$work/profile"
    # shellcheck disable=SC2086
    "$chromium" --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync $sandbox --user-data-dir="$work/profile" \
        --allow-file-access-from-files "$@" 2>>"$work/chromium.log"
}
if [ -z "$broken" ]; then
    for width in 1200 600; do
        shot="$out/modules-$width.png"
        rm -f "$shot"
        browse --window-size=$width,1600 --screenshot="$shot" "file://$page" >/dev/null
        [ -s "$shot" ] || { echo "no screenshot"; cat "$work/chromium.log"; exit 1; }
        echo "screenshot: $shot"
    done
fi
browse --window-size=600,1600 --dump-dom "file://$tested" > "$work/dom.html"
found=$(sed -n '/<pre id="check-result">/,/<\/pre>/p' "$work/dom.html" | sed 's/<[^>]*>//g')
[ -n "$found" ] || { echo "the check did not run in the page"; cat "$work/chromium.log"; exit 1; }
echo "$found"
[ "$found" = "every section, picture and link is there" ]
