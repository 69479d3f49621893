#!/usr/bin/env bash
# tools/write-examples writes an example only where it is missing (or all with --new), so a
# document the user saved over an example survives the next start.
set -euo pipefail
script=$1/tools/write-examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > fake_make_demo <<'FAKE'
#!/usr/bin/env bash
# Writes its arguments into the file named last, as a stand-in for a fresh example.
echo "fresh $*" > "${@: -1}"
FAKE
chmod +x fake_make_demo
fail() { echo "FAILED: $*"; exit 1; }

"$script" ./fake_make_demo >/dev/null
[ "$(cat examples/demo.ctl)" = "fresh examples/demo.ctl" ] || fail "missing example not written"
[ "$(cat examples/modbus-slave.ctl)" = "fresh --modbus-slave examples/modbus-slave.ctl" ] \
  || fail "missing Modbus example not written with its option"

echo "the user's own work" > examples/demo.ctl
"$script" ./fake_make_demo >/dev/null
[ "$(cat examples/demo.ctl)" = "the user's own work" ] || fail "an existing example was overwritten"

rm examples/modbus-slave.ctl
"$script" ./fake_make_demo >/dev/null
[ "$(cat examples/demo.ctl)" = "the user's own work" ] || fail "kept example changed"
[ -s examples/modbus-slave.ctl ] || fail "the one missing example was not written"

"$script" ./fake_make_demo --new >/dev/null
[ "$(cat examples/demo.ctl)" = "fresh examples/demo.ctl" ] || fail "--new did not write afresh"
echo "1 passed, 0 failed"
