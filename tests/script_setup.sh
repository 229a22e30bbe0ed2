# Sourced by the script tests: a private working directory, `work`, removed
# when the test exits (made writable first, for a test that takes write
# permission away inside it), and `fail`, which ends the test with its
# message.
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
