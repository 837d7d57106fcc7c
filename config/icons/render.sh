#!/usr/bin/env bash
# Renders the emblem into every icon file and the two UI images, and regenerates the default
# window icon's pixels. The outputs are committed; run this after changing an SVG.
#   bash config/icons/render.sh [BUILD_DIR]   (BUILD_DIR holds tools/velmora-icon-tool)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build-config}"
tool="$build/tools/velmora-icon-tool"
[ -x "$tool" ] || cmake --build "$build" --target velmora-icon-tool >/dev/null
command -v rsvg-convert >/dev/null || { echo "rsvg-convert (librsvg2-bin) is needed" >&2; exit 1; }

render() { rsvg-convert --width "$2" --height "$3" --format png --output "$4" "$1"; }

# The 16-pixel image has a drawing of its own; the larger ones share the full emblem.
render "$here/emblem-16.svg" 16 16 "$here/16x16.png"
for size in 24 32 48 64 128 256; do
  render "$here/emblem.svg" "$size" "$size" "$here/${size}x${size}.png"
done
cp "$here/256x256.png" "$here/128x128@2x.png"
"$tool" ico "$here/icon.ico" "$here"/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}.png
"$tool" pixels "$here/16x16.png" "$root/config/default_window_icon.cpp"

# The UI's two images: the application icon and the logo with the word mark.
mkdir -p "$root/ui/assets"
render "$here/emblem.svg" 512 512 "$root/ui/assets/velmora-icon-updated.png"
logo="$(mktemp --suffix=.svg)"
trap 'rm -f "$logo"' EXIT
emblem="$(sed -e 's/<svg /<svg x="0" y="0" /' "$here/emblem.svg")"
while IFS= read -r line; do
  if [[ "$line" == *"<!--EMBLEM-->"* ]]; then printf '%s\n' "$emblem"; else printf '%s\n' "$line"; fi
done < "$here/wordmark.svg" > "$logo"
render "$logo" 1000 256 "$root/ui/assets/Velmora-logoplustext.png"
echo "icons rendered into $here and $root/ui/assets"
