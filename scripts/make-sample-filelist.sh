#!/bin/bash
# Makes the file areas of the sample BBS: sample/TWFAREA.DAT with four areas and their
# directories under sample/FILES, holding real files and ZIP archives (made with Debian's zip)
# with and without FILE_ID.DIZ (the lister reads the system record sample/WORK/TWSYSTEM.DAT,
# which scripts/make-sample-syscfg.sh makes, in the node record's work files directory). The
# sample directory is drive C: of the demo;
# sample/CDROM is drive D:, which the demo maps read-only: area 3 is a CD-ROM area on it (listing
# TWFILES.3 in C:\DISPLAY\), area 4 an ordinary area there, whose listing cannot be written.
# Usage: scripts/make-sample-filelist.sh [directory]   (default: sample/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/sample}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dir/FILES/GENERAL" "$dir/FILES/GAMES" "$dir/CDROM/UTILS" "$dir/CDROM/DOCS" "$dir/WORK"
rm -f "$dir"/FILES/*/* "$dir"/CDROM/*/*

# An archive with a FILE_ID.DIZ: zip_with_diz ARCHIVE "line" "line"...
zip_with_diz() {
  local out=$1
  shift
  rm -rf "$work/z" && mkdir "$work/z"
  printf '%s\r\n' "$@" >"$work/z/FILE_ID.DIZ"
  printf 'Read me first.\r\n' >"$work/z/README.TXT"
  (cd "$work/z" && zip -q -X "$out" FILE_ID.DIZ README.TXT)
}
zip_with_diz "$dir/FILES/GAMES/TETRIX.ZIP" "  TETRIX v2.1  " "Falling blocks for EGA and VGA," "with a top-ten list for every node."
zip_with_diz "$dir/FILES/GAMES/STARTREK.ZIP" "Star Trek text adventure" "Beam down, explore, return."
zip_with_diz "$dir/FILES/GENERAL/PKZ204G.ZIP" "PKZIP 2.04g archiver" "The archiver every BBS uses."
zip_with_diz "$dir/CDROM/UTILS/4DOS.ZIP" "4DOS command interpreter" "A better COMMAND.COM."
(cd "$work" && printf 'plain text\r\n' >NODIZ.TXT && zip -q -X "$dir/FILES/GAMES/NODIZ.ZIP" NODIZ.TXT)
printf 'A list of BBS numbers.\r\n' >"$dir/FILES/GENERAL/BBSLIST.TXT"
printf 'Sysop notes.\r\n' >"$dir/FILES/GENERAL/SYSOP.DOC"
head -c 3000 /dev/zero >"$dir/CDROM/UTILS/DISKIMG.BIN"
printf 'The manual.\r\n' >"$dir/CDROM/DOCS/MANUAL.TXT"
touch -d 1992-07-03 "$dir"/FILES/*/* "$dir"/CDROM/*/*

python3 - "$dir/TWFAREA.DAT" <<'PY'
import sys
def area(name, path, cdrom):
    rec = bytearray(256)
    rec[2] = len(name); rec[3:3 + len(name)] = name.encode()
    rec[43] = len(path); rec[44:44 + len(path)] = path.encode()
    rec[167] = 1 if cdrom else 0
    return bytes(rec)
with open(sys.argv[1], "wb") as f:
    f.write(area("General Files", "C:\\FILES\\GENERAL", False))
    f.write(area("Games", "c:\\files\\games\\", False))
    f.write(area("Shareware CD-ROM", "D:\\UTILS\\", True))
    f.write(area("Manuals on the read-only drive", "D:\\DOCS", False))
PY
