#!/usr/bin/env bash
# Renders Parlino's views under a private Xvfb into PNG files, so anyone can look at them without
# a desktop. The windows are built as the application builds them (ApplicationWindows) and each
# state is reached through the controller's own operations, with fakes only for the microphone,
# the recognizers, the model downloads and the keyboard grab: a picture shows what a user sees.
# The pictures: the tray panel in its main states (ready with history, downloading, recording, a
# newer release, needs keyboard access, no microphone), the recording overlay in each state, the
# welcome window for the desktops it meets (all set, shortcut taken, no keyboard, no microphone, no
# sound server), each tab of the settings window, the processing-mode control and the AI Polish
# card in their states (cloud-*), the logo mark and the tray icons.
#
#   scripts/screenshots.sh [OUT_DIR]     default OUT_DIR: build/screenshots
#
# Uses the build in $PARLINO_BUILD_DIR (default build/); build it first (scripts/build.sh).
# Starts the test services itself and stops them when done. Exits non-zero when a picture is
# missing.
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${PARLINO_BUILD_DIR:-$repo_root/build}
out_dir=${1:-$build_dir/screenshots}
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)

renderers=(tests/ui/panel/ui_menu_bar_panel_screenshots tests/ui/overlay/ui_recording_overlay_screenshots
  tests/ui/settings/ui_settings_window_screenshots tests/ui/onboarding/ui_onboarding_screenshots
  tests/ui/cloud/ui_cloud_polish_screenshots)
for renderer in "${renderers[@]}"; do
  [[ -x $build_dir/$renderer ]] || { echo "screenshots: $build_dir/$renderer is not built" >&2; exit 2; }
done

state_dir=$(mktemp -d "${TMPDIR:-/tmp}/parlino-screenshots.XXXXXX")
trap '"$repo_root/scripts/test-services.sh" stop "$state_dir"; rm -rf "$state_dir"' EXIT
"$repo_root/scripts/test-services.sh" start "$state_dir" >/dev/null
# shellcheck disable=SC1091
source "$state_dir/env"

for renderer in "${renderers[@]}"; do
  PARLINO_SCREENSHOT_DIR=$out_dir QT_QUICK_BACKEND=software PARLINO_BINARY_DIR=$build_dir \
    "$build_dir/$renderer" --gtest_brief=1 >"$state_dir/$(basename "$renderer").log" 2>&1 || {
    cat "$state_dir/$(basename "$renderer").log" >&2
    echo "screenshots: $renderer failed" >&2
    exit 1
  }
done

missing=0
for name in panel-ready panel-downloading panel-recording panel-update panel-keyboard-access \
  panel-no-microphone overlay-recording overlay-recording-live-text overlay-finishing \
  overlay-refining overlay-refining-tooltip settings-general \
  settings-general-lower settings-model settings-model-menu settings-model-downloading \
  settings-shortcut settings-shortcut-capturing settings-shortcut-taken \
  settings-shortcut-reset-taken settings-general-no-updates settings-general-behavior \
  panel-shortcut-taken panel-download-unreachable onboarding-ready onboarding-first-run onboarding-shortcut-taken \
  onboarding-no-keyboard onboarding-no-microphone onboarding-sound-server \
  cloud-panel-polish-unavailable cloud-panel-polish-local cloud-panel-polish-on \
  cloud-panel-polishing cloud-panel-quota-reached cloud-card-no-key \
  cloud-card-on-with-allowance cloud-card-quota-reached cloud-panel-no-service \
  cloud-card-no-service; do
  if [[ ! -s $out_dir/$name.png ]]; then
    echo "screenshots: $name.png is missing" >&2
    missing=1
  fi
done
[[ $missing == 0 ]] || exit 1
echo "screenshots: written to $out_dir"
ls -1 "$out_dir"
