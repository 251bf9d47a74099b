#!/usr/bin/env bash
# Makes the RTF fixtures of the memo-text tests from the texts in sources/:
#   <name>.pandoc.rtf        pandoc's RTF of the text
#   <name>.libreoffice.rtf   LibreOffice Writer's RTF of the same text (through pandoc's HTML)
#   <name>.words.txt         the text's words as pandoc prints them plain (UTF-8)
#   <file>.unrtf.txt         what `unrtf --text` reads from each RTF file
# Run once where pandoc, LibreOffice Writer and unrtf are installed; the
# output is committed, so the tests need none of them.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for source in sources/*.md; do
  name=$(basename "$source" .md)
  pandoc -s -f markdown -t rtf "$source" -o "$name.pandoc.rtf"
  pandoc -f markdown -t html "$source" -o "$work/$name.html"
  soffice --headless -env:UserInstallation=file://"$work/profile" --infilter="HTML (StarWriter)" \
          --convert-to rtf --outdir "$work" "$work/$name.html" >/dev/null 2>&1
  mv "$work/$name.rtf" "$name.libreoffice.rtf"
  pandoc -f markdown -t plain --wrap=none "$source" -o "$name.words.txt"
  for rtf in "$name".pandoc.rtf "$name".libreoffice.rtf; do
    unrtf --text "$rtf" > "$rtf.unrtf.txt"
  done
done
