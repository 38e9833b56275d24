#!/bin/sh
# Rebuilds every sound resource from scratch: the 18 factory impulse responses, the 38 amp
# models (trained against the reference amp; about 1-2 hours on 3 processes x 2 threads), the
# engine-agreement fixture and the report plots in tools/out.
#   tools/regenerate-resources.sh            # keeps finished models (resumes)
#   tools/regenerate-resources.sh --clean    # forgets the manifest and trains all 38 again
set -eu
cd "$(dirname "$0")"
python=/usr/bin/python3

$python make_impulse_responses.py
if [ "${1:-}" = "--clean" ]; then
    rm -f models-manifest.json
    rm -rf out/checkpoints out/claims.json
    $python make_placeholder_models.py --force
else
    $python make_placeholder_models.py
fi
OMP_WAIT_POLICY=PASSIVE nice -n 10 $python train_models.py
# A second, gentler pass over every model; a model is replaced only when it improves.
OMP_WAIT_POLICY=PASSIVE nice -n 10 $python train_models.py --refine-pass --refine-steps 200 --lr-refine 8e-4
$python ../tests/data/resources/make_engine_fixture.py
$python make_report.py
