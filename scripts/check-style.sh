#!/usr/bin/env bash
# Checks the C and C++ lines changed since BASE against the .clang-format that governs each
# file: the root's, or the folder's own where its style differs (engine, upload, preview).
# Only changed lines are checked, so no file is reformatted wholesale: history and other
# branches' merges stay as they are.
#   scripts/check-style.sh [BASE]    BASE: RW_STYLE_BASE, else the merge base with main
# Shows the reformatting clang-format asks for and fails when there is any; apply it with
# `git clang-format BASE`.
set -euo pipefail
cd "$(dirname "$0")/.."
base="${1:-${RW_STYLE_BASE:-}}"
if [[ -z "$base" ]]; then
  base=$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)
fi
if ! command -v git-clang-format >/dev/null; then
  echo "style: git-clang-format is missing (Debian package clang-format, in scripts/packages.txt)" >&2
  exit 1
fi
since=$(git rev-parse --short "$base")
# A renamed file counts only for the lines it changed: compare against BASE with the renames
# applied (a tree of its own, its old contents under their new names).
renames=$(git diff -M --diff-filter=R --name-status "$base" -- | awk '{print $2 "\t" $3}')
if [[ -n "$renames" ]]; then
  index=$(mktemp)
  trap 'rm -f "$index"' EXIT
  GIT_INDEX_FILE="$index" git read-tree "$base"
  while IFS=$'\t' read -r old new; do
    read -r mode _ blob _ < <(git ls-tree "$base" -- "$old")
    GIT_INDEX_FILE="$index" git update-index --add --cacheinfo "$mode,$blob,$new"
    GIT_INDEX_FILE="$index" git update-index --force-remove -- "$old"
  done <<<"$renames"
  base=$(git commit-tree -p "$base" -m "style base" "$(GIT_INDEX_FILE="$index" git write-tree)")
fi
out=$(git clang-format --diff --extensions c,cc,cpp,h,hpp "$base" 2>&1) || {
  printf '%s\n' "$out" >&2
  exit 1
}
case "$out" in
  "" | *"no modified files to format"* | *"did not modify any files"*)
    echo "style: the lines changed since $since follow .clang-format"
    exit 0
    ;;
esac
printf '%s\n' "$out"
echo "style: the lines above differ from .clang-format (apply with: git clang-format $base)" >&2
exit 1
