#!/usr/bin/env bash
# Regenerates the reference pictures in docs/pictures/: builds the test
# configuration and runs every test labelled "pictures" under a virtual X
# display of its own, with the pictures written straight into that folder.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$repo_root"

ensure_packages

use_local_ad_endpoints
build_test_configuration
start_xvfb

mkdir -p docs/pictures
VONTA_PICTURE_DIR="$repo_root/docs/pictures" \
    ctest --test-dir build/test -L pictures --output-on-failure --timeout 600

echo "Pictures written to docs/pictures/:"
ls -1 docs/pictures
