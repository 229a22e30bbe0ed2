#!/usr/bin/env bash
# A run that runs out of memory says so on standard output and ends with
# status 1, on one thread and on several, with nothing on standard error and
# no output left behind: a 4 Mb reference needs a count store of about
# 200 MB, which a 120 MB address space cannot hold. An address space that
# holds the store but not the buckets a large store is counted through
# (about 100 MB more) gives the table of a run without a limit.
set -u
bin=$1
# glibc gives a thread that finds the heap busy an arena of its own, 64 MB
# of address space, so how much address space a run takes depends on how
# its threads meet (a loaded machine made a run at -t 3 need 64 MB more
# than 300 MB now and then). One arena makes it the same every time.
export MALLOC_ARENA_MAX=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 -c "
import random
r = random.Random(1)
open('big.fa', 'w').write('>big\n' + ''.join(r.choices('ACGT', k=4000000)) + '\n')
"
printf 'r1\t0\tbig\t1\t60\t4M\t*\t0\t0\tACGT\tIIII\nr2\t0\tbig\t3000000\t60\t4M\t*\t0\t0\tACGT\tIIII\n' > reads.sam
fail=0
for t in 1 3; do
  (ulimit -v 120000 && "$bin/Tolvane" -i reads.sam -f big.fa -o table.txt.gz -s cons.fa -t $t \
    > console.txt 2> errors.txt)
  status=$?
  [ $status = 1 ] || { echo "FAIL: -t $t: status $status"; fail=1; }
  [ "$(tail -1 console.txt)" = "Error: not enough memory." ] ||
    { echo "FAIL: -t $t: last line '$(tail -1 console.txt)'"; fail=1; }
  [ -s errors.txt ] && { echo "FAIL: -t $t: standard error: $(head -3 errors.txt)"; fail=1; }
  for f in table.txt.gz table.txt.gz.tbi cons.fa; do
    [ -e $f ] && { echo "FAIL: -t $t: $f was left"; fail=1; }
  done
done
"$bin/Tolvane" -i reads.sam -f big.fa -o unlimited.txt > /dev/null || fail=1
for t in 1 3; do
  (ulimit -v 300000 && "$bin/Tolvane" -i reads.sam -f big.fa -o limited.txt -t $t > console.txt)
  status=$?
  [ $status = 0 ] || { echo "FAIL: -t $t under 300 MB: status $status"; fail=1; }
  cmp -s limited.txt unlimited.txt || { echo "FAIL: -t $t under 300 MB: another table"; fail=1; }
done
# Sixty-four threads' stacks do not fit in 300 MB beside the store: the
# threads that start do the work, and a run that then runs out of memory
# says so; none ends in a crash.
rm -f limited.txt
(ulimit -v 300000 && "$bin/Tolvane" -i reads.sam -f big.fa -o limited.txt -t 64 > console.txt)
status=$?
if [ $status = 0 ]; then
  cmp -s limited.txt unlimited.txt || { echo "FAIL: -t 64 under 300 MB: another table"; fail=1; }
elif [ $status = 1 ]; then
  [ "$(tail -1 console.txt)" = "Error: not enough memory." ] ||
    { echo "FAIL: -t 64 under 300 MB: last line '$(tail -1 console.txt)'"; fail=1; }
  [ -e limited.txt ] && { echo "FAIL: -t 64 under 300 MB: limited.txt was left"; fail=1; }
else
  echo "FAIL: -t 64 under 300 MB: status $status"
  fail=1
fi
[ $fail = 0 ] && echo "5 passed, 0 failed"
exit $fail
