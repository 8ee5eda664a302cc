#!/usr/bin/env bash
# The bundles' icon: cmake/bundle/icon.svg is its drawing, and the PNGs of
# cmake/bundle/AppIcon.iconset, rendered from it by librsvg's rsvg-convert, are kept in the tree,
# so that a build needs no renderer: a Mac only packs them with iconutil, Linux with png2icns
# (cmake/AppBundle.cmake).
#   check   renders each image afresh and fails when one differs from the tree's (or is missing,
#           or the tree holds one more): run by tools/test.sh
#   render  writes them anew, after the drawing changed
#
#   tools/icon.sh check|render
set -euo pipefail
cd "$(dirname "$0")/.."

readonly kDrawing=cmake/bundle/icon.svg
readonly kIconset=cmake/bundle/AppIcon.iconset
# Each image of an .iconset, under the name iconutil knows it by, with its size in pixels.
readonly kImages="icon_16x16:16 icon_16x16@2x:32 icon_32x32:32 icon_32x32@2x:64 icon_128x128:128
icon_128x128@2x:256 icon_256x256:256 icon_256x256@2x:512 icon_512x512:512 icon_512x512@2x:1024"

die() {
  printf 'error: %s\n' "$*" >&2
  exit 1
}

# Renders every image into the folder DIR.
render_into() {
  local dir=$1 image
  mkdir -p "$dir"
  for image in $kImages; do
    rsvg-convert --width "${image#*:}" --height "${image#*:}" \
      --output "$dir/${image%%:*}.png" "$kDrawing"
  done
}

command -v rsvg-convert > /dev/null ||
  die "rsvg-convert renders the icon: install librsvg (Debian: apt-get install librsvg2-bin)"
case "${1:-}" in
  render)
    rm -rf "$kIconset"
    render_into "$kIconset"
    echo "rendered $kIconset from $kDrawing ($(rsvg-convert --version))"
    ;;
  check)
    fresh=$(mktemp -d)
    trap 'rm -rf "$fresh"' EXIT
    render_into "$fresh"
    if ! diff -r "$kIconset" "$fresh" > /dev/null; then
      diff -r -q "$kIconset" "$fresh" >&2 || true
      die "the icon's images in $kIconset are not $kDrawing as $(rsvg-convert --version) renders" \
        "it: run tools/icon.sh render and commit them"
    fi
    echo "icon: $kIconset is $kDrawing rendered"
    ;;
  *) die "usage: $0 check|render" ;;
esac
