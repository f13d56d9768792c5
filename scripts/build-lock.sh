#!/usr/bin/env bash
# Runs a command while holding the build lock, so that builds started by
# several people or scripts on one machine never share the build tree at once.
exec flock /tmp/wendle-build.lock "$@"
