#!/bin/sh
# The pseudo batch's reference: N commands that each make a new file, each followed by
# git add -A && git commit, in the repository given.
#   pseudo_reference.sh REPOSITORY N
set -eu
export GIT_AUTHOR_NAME=bench GIT_AUTHOR_EMAIL=bench@example.invalid GIT_COMMITTER_NAME=bench GIT_COMMITTER_EMAIL=bench@example.invalid
cd "$1"
i=0
while [ "$i" -lt "$2" ]; do
  touch "note_$$_$i.txt"
  git add -A && git commit -q -m "pseudo: touch note_$$_$i.txt"
  i=$((i + 1))
done
