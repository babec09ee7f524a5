#!/usr/bin/env bash
# Runs the include check over trees of one file with one include each and compares its verdict.
#   check-includes-test.sh CHECKER
set -euo pipefail
checker=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

status=0
while read -r file header expected; do
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$file")"
  echo "#include \"$header\"" >"$tree/$file"
  if bash "$checker" "$tree" 2>/dev/null; then got=passes; else got=fails; fi
  if [ "$got" != "$expected" ]; then
    echo "$file including $header: expected the check to say $expected, it $got" >&2
    status=1
  fi
done <<'CASES'
platform/ui/core/UIView.cpp platform/foundation/RunLoop.h passes
platform/ui/core/UIView.cpp platform/ui/core/UIWindow.h passes
platform/ui/core/UIView.cpp platform/ui/controls/UIScrollView.h fails
platform/ui/controls/UITableView.h platform/ui/screens/UIViewController.h fails
platform/ui/screens/UIViewController.cpp platform/ui/controls/UIScrollView.h passes
platform/web/WKWebView.h platform/ui/screens/UIViewController.h fails
platform/bluetooth/CBPeripheral.cpp platform/bluetooth/bluez/BluezBackend.h fails
platform/bluetooth/bluez/BluezBackend.cpp platform/bluetooth/CBPeripheral.h passes
platform/bluetooth/CBBackend.cpp platform/bluetooth/sim/SimRadio.h fails
platform/bluetooth/bluez/BluezBackend.cpp platform/bluetooth/bluez/internal/BluezErrors.h passes
DajoBase/Models/MHUser.cpp DajoBase/internal/JsonText.h passes
KLYBLELibrary/KLYBLEManager.cpp platform/bluetooth/bluez/internal/BluezErrors.h fails
tools/kly/main.cpp platform/bluetooth/bluez/internal/BluezErrors.h fails
platform/bluetooth/sim/SimRadio.cpp platform/bluetooth/bluez/BluezBackend.h fails
platform/bluetooth/sim/SimRadio.cpp platform/bluetooth/CBBackend.h passes
KLYBLELibrary/KLYBLEManager.cpp DajoBase/Global.h fails
DajoBase/Global.cpp tools/kly/link/OpenSession.h fails
tools/kly/main.cpp DajoBase/Global.h passes
tools/kly/main.cpp tools/kly/commands/Command.h passes
tools/kly/commands/SendCommand.cpp tools/kly/stream/ByteStream.h passes
tools/kly/stream/ByteStream.cpp tools/kly/link/BridgeSession.h passes
tools/kly/link/BridgeSession.cpp tools/kly/stream/ByteStream.h fails
tools/kly/cli/Output.cpp tools/kly/link/BridgeSession.h fails
tools/kly/rfc2217/ComPortServer.cpp tools/kly/ends/TcpListener.h fails
tools/kly/serial/ChipPort.cpp tools/kly/commands/Command.h fails
tools/kly/ends/PseudoTerminal.cpp tools/kly/uart/SerialSettings.h passes
tools/kly/cli/ToolOptions.h tools/sim-world/SimSettings.h passes
tools/sim-world/SimulatedRadio.cpp tools/kly/cli/Output.h fails
tools/fake-bluez/main.cpp tools/sim-world/SimulatedRadio.h passes
tools/fake-bluez/main.cpp tools/kly/link/BridgeSession.h fails
tools/ble-emulator/main.cpp tools/fake-bluez/FakeBluez.h fails
CASES
exit $status
