#!/bin/sh
# Rebuilds every sound resource from scratch: the 18 factory impulse responses, the 38 amp
# models (trained against the reference amp; about 1-2 hours on 3 processes x 2 threads), the
# engine-agreement fixture and the report plots in tools/out; fails if a model's THD does not
# rise with gain.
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
# Third pass: the models whose THD at -26 dBFS fell as the gain rose, and the neighbours they
# pushed out of order, trained anew with the steady-tone loss and kept only between their
# neighbours' THD (one worker, in order; the shipped ones took four workers, see README.md).
# make_report.py below fails if THD still does not rise at every step.
OMP_WAIT_POLICY=PASSIVE nice -n 10 $python train_models.py --threads 2 --retrain-steps 150 \
    --validate-every 25 --tone-weight 3 --between-neighbours --skip-retrained \
    --retrain 2:3.5:3.0,1:3.5:3.0,1:3.0:3.5,1:4.0:3.5,1:4.5:4.0,1:6.5:6.0,1:7.0:6.5,1:7.5:7.0,1:9.5:10.0,1:9.0:9.5,1:8.5:9.0,1:8.0:9.0
$python ../tests/data/resources/make_engine_fixture.py
$python make_report.py
