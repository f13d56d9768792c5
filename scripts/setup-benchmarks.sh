#!/usr/bin/env bash
# Installs the distribution's chorus plug-ins that the peer benchmark hosts
# for comparison, with what building needs. They are not dependencies of
# Wendle itself. Idempotent.
set -euo pipefail
exec bash "$(dirname "$0")/setup.sh" tap-plugins guitarix-lv2 calf-plugins
