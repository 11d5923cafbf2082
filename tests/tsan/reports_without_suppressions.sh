#!/bin/sh
# Runs the Qt-only hand-off program without suppressions and checks that the thread sanitizer
# reports races in each Qt frame that qt.supp names. The posted-event reports depend on timing
# (they come when the window thread was awake), so the program runs up to 8 times.
# Usage: reports_without_suppressions.sh <qt_tsan_handoff>
program="$1"
seen_post=no
seen_join=no
for run in 1 2 3 4 5 6 7 8; do
  out="$(TSAN_OPTIONS=exitcode=0 "$program" 2>&1)"
  echo "$out" | grep -q 'QEvent::type' && echo "$out" | grep -q 'QCoreApplicationPrivate::sendPostedEvents' && seen_post=yes
  echo "$out" | grep -q 'QWaitCondition::wakeAll' && seen_join=yes
  [ "$seen_post" = yes ] && [ "$seen_join" = yes ] && { echo "both reports after $run runs"; exit 0; }
done
echo "posted-event report: $seen_post, thread-join report: $seen_join" >&2
exit 1
