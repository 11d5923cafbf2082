#!/bin/sh
# Runs the Qt-only hand-off program without suppressions and checks that the thread sanitizer
# reports what qt.supp suppresses: a race inside Qt Core itself (the posted-event list, moved by
# memmove from an unnamed Qt function) and the read of an event's type. The reports depend on
# timing, so the program runs up to 8 times.
# Usage: reports_without_suppressions.sh <qt_tsan_handoff>
program="$1"
seen_queue=no
seen_type=no
for run in 1 2 3 4 5 6 7 8; do
  out="$(TSAN_OPTIONS=exitcode=0 "$program" 2>&1)"
  echo "$out" | grep -q 'SUMMARY: ThreadSanitizer: data race (.*libQt6Core\.so' && seen_queue=yes
  echo "$out" | grep -q 'SUMMARY: ThreadSanitizer: data race .* in QEvent::type' && seen_type=yes
  [ "$seen_queue" = yes ] && [ "$seen_type" = yes ] && { echo "both reports after $run runs"; exit 0; }
done
echo "race inside Qt Core: $seen_queue, read of the event's type: $seen_type" >&2
exit 1
