#!/bin/sh
# The pseudo batch's reference: N commands that each write a file, each followed by
# git add -A && git commit, in the repository given.
#   pseudo_reference.sh REPOSITORY N
set -eu
export GIT_AUTHOR_NAME=bench GIT_AUTHOR_EMAIL=bench@example.invalid GIT_COMMITTER_NAME=bench GIT_COMMITTER_EMAIL=bench@example.invalid
cd "$1"
i=0
while [ "$i" -lt "$2" ]; do
  sh -c "date +%N > note_$i.txt"
  git add -A && git commit -q -m "pseudo: date +%N > note_$i.txt"
  i=$((i + 1))
done
