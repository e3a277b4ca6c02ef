#!/usr/bin/env bash
# Builds the Windows launcher and the sample service, then runs the launcher
# under Wine with a demo data root until Ctrl-C, showing the service's
# heartbeats as they arrive.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target tovel_mira sample_service
bash scripts/wine-prefix.sh start

demo="$root/build/demo"
rm -rf "$demo" && mkdir -p "$demo/app"
cp build/windows/bin/tovel_mira.exe "$demo/app/"
cp build/windows/examples/tovel_mira.dll "$demo/app/"

data_root="$(WINEPREFIX="$root/build/wineprefix" winepath -w "$demo/data")"
echo "starting tovel_mira.exe --root '$data_root' --version demo-1.0 (Ctrl-C to stop)"
"$root/scripts/wine-run" "$demo/app/tovel_mira.exe" --root "$data_root" --version demo-1.0 &
launcher=$!
cleanup() { kill "$launcher" 2>/dev/null || true; bash scripts/wine-prefix.sh stop; }
trap cleanup EXIT INT TERM

until [ -f "$demo/data/heartbeat.log" ]; do sleep 0.2; done
tail -n +1 -f "$demo/data/heartbeat.log"
