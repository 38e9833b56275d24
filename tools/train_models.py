#!/usr/bin/python3
"""Trains the 38 amp models (two amps x gains 1.0 ... 10.0) against the reference amplifier.

Runs one worker process per chain of neighbouring gains; each model of a chain starts from
the weights of the model before it (warm start), the first one from seeded random weights.
Every finished model is written to resources/models and recorded in the manifest (gain,
validation ESR, steps, seed), so a restarted run skips what is done.

    nohup nice -n 10 ./train_models.py &          # writes its PID to tools/out/train.pid
"""
import argparse
import datetime
import fcntl
import json
import math
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
MODELS_DIR = os.path.join(ROOT, "resources", "models")
MANIFEST = os.path.join(HERE, "models-manifest.json")
OUT_DIR = os.path.join(HERE, "out")

ESR_LIMIT = 0.01          # a model above this is not shipped
ESR_GOAL = 0.008          # default: stop early once validation reaches this
SEGMENT = 8192            # output frames per training segment
BATCH = 8
VALIDATE_EVERY = 100
TONE_BATCH = 4            # steady-tone windows per step when the tone loss is on
TONE_FRAMES = 2048        # output frames per tone window
THD_MARGIN = 0.0003       # strictly between neighbours' THD by at least 0.03 points
TONE_SETTLE = 4800        # the reference amp's filters settle in the first 0.1 s of a tone
CHECKPOINTS = os.path.join(OUT_DIR, "checkpoints")
CLAIMS = os.path.join(OUT_DIR, "claims.json")


def default_chains():
    """Four chains, one from each end of each amp's gain range; two chains of one amp meet
    in the middle (a worker stops at a model that another worker holds)."""
    gains = [1.0 + 0.5 * i for i in range(19)]
    return [[(1, g) for g in gains], [(2, g) for g in reversed(gains)],
            [(1, g) for g in reversed(gains)], [(2, g) for g in gains]]


# Manifest -------------------------------------------------------------------------------
def read_manifest(path=None):
    path = path or MANIFEST
    if not os.path.exists(path):
        return {"models": {}}
    with open(path) as f:
        return json.load(f)


def record(entry, path=None):
    """Adds one model's entry; a lock keeps concurrent workers from losing each other's."""
    path = path or MANIFEST
    with open(path + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        manifest = read_manifest(path)
        manifest["models"][entry["file"]] = entry
        manifest["models"] = dict(sorted(manifest["models"].items(),
                                         key=lambda kv: (kv[1]["amp"], kv[1]["gain"])))
        tmp = path + ".tmp"
        with open(tmp, "w") as f:
            json.dump(manifest, f, indent=1)
            f.write("\n")
        os.replace(tmp, path)


def claim(name):
    """Takes a model for this process. Returns None when taken, else the live holder's PID.

    Claims live in tools/out (not committed): they only matter while workers run."""
    with open(MANIFEST + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        claims = json.load(open(CLAIMS)) if os.path.exists(CLAIMS) else {}
        holder = claims.get(name)
        if holder and holder != os.getpid() and process_alive(holder):
            return holder
        claims[name] = os.getpid()
        with open(CLAIMS + ".tmp", "w") as f:
            json.dump(claims, f)
        os.replace(CLAIMS + ".tmp", CLAIMS)
        return None


def process_alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False


def is_done(manifest, amp, gain):
    import model_file as mf
    name = mf.model_file_name(amp, gain)
    entry = manifest["models"].get(name)
    return (entry is not None and entry["esr"] <= ESR_LIMIT
            and os.path.exists(os.path.join(MODELS_DIR, name)))


def model_seed(amp, gain):
    return 7919 * amp + int(round(gain * 10))


# Worker ---------------------------------------------------------------------------------
def model_thd(net):
    """THD (fraction) of a 220 Hz sine at each report level, as make_report.py measures it."""
    import reference_amp as ra
    return {level: ra.thd(net.run(ra.thd_sine(peak)), ra.THD_FREQUENCY)
            for level, peak in ra.THD_LEVELS.items()}


def shipped_thd(path, cache={}):
    import model_file as mf
    import wavenet_torch as wt
    key = (path, os.path.getmtime(path))
    if key not in cache:
        net = wt.WaveNet()
        net.import_weights(mf.read_model(path)[1])
        cache[key] = model_thd(net)
    return cache[key]


def train_one(amp, gain, warm_from, args, log, refine_entry=None, retrain=False, bounds=None):
    """Trains one model. With refine_entry (its manifest entry) the shipped model is trained
    further from its own weights, and replaced only if its validation ESR improves. With
    retrain the model is trained anew from warm_from for a fixed number of steps.

    With a tone weight the loss adds the error on steady tones at soft to moderate levels
    (each window's error energy over its own signal energy, so a quiet tone counts as much
    as a loud one), weighted by it; the kept weights are then those with the lowest sum of
    validation ESR and weighted tone error, among those within the ESR limit.

    bounds() gives the model files of the nearest lower and higher gain that stay as they are
    (None where there is none). With it, only weights whose THD at both report levels lies
    strictly between those models' count, and of those the ones closest to the reference
    amp's THD are kept: turning the knob up must add grit at every step."""
    import numpy as np
    import torch

    import model_file as mf
    import reference_amp as ra
    import training_audio as ta
    import wavenet_torch as wt

    seed = model_seed(amp, gain) + (100000 if refine_entry else 200000 if retrain else 0)
    torch.manual_seed(seed)
    rng = np.random.default_rng(seed)
    amp_model = ra.ReferenceAmp(amp, gain)
    x_train = ta.training_clip()
    y_train = amp_model.process(x_train)
    x_val = ta.validation_clip()
    y_val = amp_model.process(x_val)
    val_energy = float(np.sum(y_val ** 2))

    net = wt.WaveNet()
    name = mf.model_file_name(amp, gain)
    checkpoint = os.path.join(CHECKPOINTS, name + ".npy")
    warm = warm_from is not None
    start_from = warm_from                 # what the model started from, for the record
    earlier_steps = 0
    if refine_entry:
        start_from, earlier_steps = refine_entry["warm_start"], refine_entry["steps"]
    if os.path.exists(checkpoint):
        # An interrupted run: carry on from its best weights, with its own start point and steps.
        net.import_weights(np.load(checkpoint))
        meta = json.load(open(checkpoint + ".json"))
        earlier_steps, start_from = meta["steps"], meta["start"]
        warm = True
    elif warm:
        _, weights = mf.read_model(warm_from)
        net.import_weights(weights)
    pad = net.receptive_field - 1
    xt = torch.from_numpy(np.concatenate([np.zeros(pad), x_train]).astype(np.float32))
    yt = torch.from_numpy(y_train.astype(np.float32))
    train_energy = float(torch.mean(yt ** 2))

    lr = args.lr_warm if warm else args.lr_cold
    max_steps = args.max_steps_warm if warm else args.max_steps_cold
    min_steps = args.min_steps_warm if warm else args.min_steps_cold
    if refine_entry:
        lr, max_steps, min_steps = args.lr_refine, args.refine_steps, args.refine_steps
    if retrain:
        lr, max_steps, min_steps = args.lr_retrain, args.retrain_steps, args.retrain_steps
        earlier_steps, start_from = 0, warm_from
    tone_weight = args.tone_weight
    if tone_weight > 0:
        bank = ta.tone_bank()
        tone_x = torch.from_numpy(np.stack([x for _, _, x in bank]).astype(np.float32))
        tone_y = torch.from_numpy(
            np.stack([amp_model.process(x) for _, _, x in bank]).astype(np.float32))
        tone_padded = torch.cat([torch.zeros(len(bank), pad), tone_x], dim=1)[:, None, :]
        tone_padded = tone_padded[..., -(TONE_FRAMES + pad):]     # validation: the settled end
        tone_target = tone_y[:, -TONE_FRAMES:]
    if bounds:
        reference_thd = {level: ra.thd(amp_model.process(ra.thd_sine(peak)), ra.THD_FREQUENCY)
                         for level, peak in ra.THD_LEVELS.items()}
    opt = torch.optim.Adam(net.parameters(), lr=lr)
    sched = torch.optim.lr_scheduler.LambdaLR(
        opt, lambda s: max(0.05, 0.5 ** (s / (max_steps / 4))))

    def harmonics(y, basis):
        """What is left of each row of y once its least-squares fit of the fundamental (the
        sine and cosine columns of basis) is taken away."""
        gram = basis.transpose(1, 2) @ basis
        coefficients = torch.linalg.solve(gram, basis.transpose(1, 2) @ y[..., None])
        return y - (basis @ coefficients)[..., 0]

    def validation_esr():
        y = net.run(x_val)
        return float(np.sum((y - y_val) ** 2) / val_energy)

    def tone_error():
        """Mean over the tone bank of error energy over signal energy, once settled."""
        if tone_weight <= 0:
            return 0.0
        with torch.no_grad():
            y = net(tone_padded)
        return float(torch.mean(torch.sum((y - tone_target) ** 2, 1)
                                / torch.sum(tone_target ** 2, 1)))

    def score(esr, tone):
        """Lower is better. With bounds: weights outside them rank after all within, by how
        far outside; within, by how far from the reference amp's THD."""
        plain = (esr if esr <= ESR_LIMIT else 1e9 + esr) + tone_weight * tone
        if not bounds or esr > ESR_LIMIT:
            return plain
        thd = model_thd(net)
        (lower_path, lower_gain), (upper_path, upper_gain) = bounds()
        lower, upper = (shipped_thd(p) if p else None for p in (lower_path, upper_path))
        target = reference_thd
        if args.thd_target == "spread" and lower and upper:
            # Evenly between the bounds by gain: room for every model still to come between.
            f = (gain - lower_gain) / (upper_gain - lower_gain)
            target = {level: lower[level] + f * (upper[level] - lower[level]) for level in thd}
        outside = 0.0
        for level, t in thd.items():
            if lower and t <= lower[level] + THD_MARGIN:
                outside += lower[level] + THD_MARGIN - t
            if upper and t >= upper[level] - THD_MARGIN:
                outside += t - upper[level] + THD_MARGIN
        distance = sum(abs(math.log(t / target[level])) for level, t in thd.items())
        log(f"amp {amp} gain {gain}: THD " + ", ".join(
            f"{level} {100 * t:.2f}% (reference {100 * reference_thd[level]:.2f}%"
            + (f", above {100 * lower[level]:.2f}%" if lower else "")
            + (f", below {100 * upper[level]:.2f}%" if upper else "") + ")"
            for level, t in thd.items()) + ("" if outside == 0 else " -- outside"))
        return (1e6 * (1 + outside) if outside > 0 else 0.0) + distance + plain

    esr0, tone0 = validation_esr(), tone_error()
    best_score = math.inf if retrain else score(esr0, tone0)
    # A retrained model must not be its starting point: only trained weights count.
    best = (math.inf, None, 0, 0.0) if retrain else (esr0, net.export_weights(), 0, tone0)
    log(f"amp {amp} gain {gain}: start ESR {esr0:.5f} tone {tone0:.5f} "
        f"({'warm' if warm else 'cold'})")
    t0 = time.time()
    n = len(y_train)
    step = 0
    while step < max_steps:
        starts = rng.integers(0, n - SEGMENT, BATCH)
        xb = torch.stack([xt[s:s + SEGMENT + pad] for s in starts])[:, None, :]
        yb = torch.stack([yt[s:s + SEGMENT] for s in starts])
        opt.zero_grad()
        loss = torch.mean((net(xb) - yb) ** 2) / train_energy
        if tone_weight > 0:
            rows = rng.integers(0, len(bank), TONE_BATCH)
            ends = rng.integers(TONE_SETTLE + TONE_FRAMES, tone_x.shape[1] + 1, TONE_BATCH)
            tx = torch.stack([tone_x[r, e - TONE_FRAMES - pad:e] for r, e in zip(rows, ends)])
            ty = torch.stack([tone_y[r, e - TONE_FRAMES:e] for r, e in zip(rows, ends)])
            y_tone = net(tx[:, None, :])
            err = torch.sum((y_tone - ty) ** 2, 1) / torch.sum(ty ** 2, 1)
            loss = loss + tone_weight * torch.mean(err)
            if args.harmonic_weight > 0:
                # The harmonics are a few percent of a soft tone, so the plain tone error
                # barely sees them: fit them on their own, relative to their own energy (with a
                # floor, a fraction of the tone's energy, so nearly clean quiet tones do not
                # swamp the step).
                frequency = torch.tensor([bank[r][0] for r in rows], dtype=torch.float32)
                t = (torch.tensor(ends, dtype=torch.float32)[:, None] - TONE_FRAMES
                     + torch.arange(TONE_FRAMES, dtype=torch.float32)) / ta.SAMPLE_RATE
                phase = 2 * math.pi * frequency[:, None] * t
                basis = torch.stack([torch.sin(phase), torch.cos(phase)], 2)
                hy, hty = harmonics(y_tone, basis), harmonics(ty, basis)
                harmonic_err = torch.sum((hy - hty) ** 2, 1) / (
                    torch.sum(hty ** 2, 1) + args.harmonic_floor * torch.sum(ty ** 2, 1))
                loss = loss + args.harmonic_weight * torch.mean(harmonic_err)
        loss.backward()
        torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
        opt.step()
        sched.step()
        step += 1
        if step % args.validate_every == 0 or step == max_steps:
            esr, tone = validation_esr(), tone_error()
            current = score(esr, tone)
            if current < best_score:
                best, best_score = (esr, net.export_weights(), step, tone), current
                os.makedirs(CHECKPOINTS, exist_ok=True)
                np.save(checkpoint + ".tmp.npy", best[1])
                os.replace(checkpoint + ".tmp.npy", checkpoint)
                with open(checkpoint + ".json", "w") as f:
                    json.dump({"steps": earlier_steps + step, "start": start_from}, f)
            log(f"amp {amp} gain {gain}: step {step} loss {loss.item():.5f} "
                f"val ESR {esr:.5f} tone {tone:.5f} best {best[0]:.5f} {best[3]:.5f} "
                f"({time.time() - t0:.0f} s)")
            if step >= min_steps and best[0] <= args.esr_goal:
                break
    seconds = time.time() - t0

    # Final figures from the exported float32 weights, as the plug-in will run them.
    net.import_weights(best[1])
    esr = validation_esr()
    if bounds and best_score >= 1e6:
        log(f"amp {amp} gain {gain}: no weights with THD between its neighbours'")
    calibration = net.run(ta.calibration_clip())
    loudness = 20 * np.log10(np.sqrt(np.mean(calibration ** 2)))
    date = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
    total_steps = earlier_steps + step
    start = f"from {os.path.basename(start_from)}" if start_from else "from random weights"
    note = (f"reference amp {amp}, gain {gain:.1f}; {total_steps} steps {start}; "
            f"validation ESR {esr:.5f}")
    entry = dict(file=name, amp=amp, gain=gain, esr=round(esr, 6), steps=total_steps,
                 seed=seed, warm_start=os.path.basename(start_from) if start_from else None,
                 seconds=round(seconds, 1), loudness=round(float(loudness), 3), date=date)
    if tone_weight > 0:
        entry.update(tone_weight=tone_weight, tone_error=round(best[3], 6))
        if args.harmonic_weight > 0:
            entry.update(harmonic_weight=args.harmonic_weight, harmonic_floor=args.harmonic_floor)
    if retrain:
        entry.update(retrained=True, lr=lr)
    if bounds:
        entry.update(thd_low=round(100 * model_thd(net)["low"], 3),
                     thd_moderate=round(100 * model_thd(net)["moderate"], 3))
    if refine_entry:
        if esr < refine_entry["esr"]:
            entry.update(seed=refine_entry["seed"], refine_seed=seed,
                         seconds=round(refine_entry["seconds"] + seconds, 1), refined=True)
        else:
            log(f"amp {amp} gain {gain}: refinement did not improve ({esr:.5f}); kept")
            entry = dict(refine_entry, refined=True)
            esr = ESR_LIMIT + 1           # nothing to write
    if esr <= ESR_LIMIT:
        mf.write_model(os.path.join(MODELS_DIR, name), best[1], loudness, gain, note, date)
    record(entry)
    for leftover in (checkpoint, checkpoint + ".json"):
        if os.path.exists(leftover):
            os.remove(leftover)
    log(f"amp {amp} gain {gain}: done, ESR {esr:.5f}, {total_steps} steps, {seconds:.0f} s"
        + ("" if esr <= ESR_LIMIT else " -- ABOVE LIMIT, not written"))
    return esr


def worker(args):
    import torch
    import model_file as mf
    torch.set_num_threads(args.threads)
    chain = [(int(a), float(g)) for a, g in (item.split(":") for item in args.chain.split(","))]
    log_path = os.path.join(OUT_DIR, f"train-{chain[0][0]}-{chain[0][1]:.1f}.log")

    def log(msg):
        line = f"{time.strftime('%H:%M:%S')} {msg}"
        print(line, flush=True)
        with open(log_path, "a") as f:
            f.write(line + "\n")

    previous = None
    trained_any = False
    for amp, gain in chain:
        name = mf.model_file_name(amp, gain)
        path = os.path.join(MODELS_DIR, name)
        while True:
            if is_done(read_manifest(), amp, gain):
                break
            holder = claim(name)
            if holder is None:
                break
            if trained_any:
                log(f"amp {amp} gain {gain}: held by worker {holder}, chains met; stopping")
                return 0
            time.sleep(10)     # the head of this chain is still being trained elsewhere
        if is_done(read_manifest(), amp, gain):
            log(f"amp {amp} gain {gain}: already trained, skipped")
            previous = path
            continue
        if previous is None:
            # Head of a chain: a neighbour another chain has trained, else the other amp at the
            # same gain, is a far better start than random weights.
            manifest = read_manifest()
            for a, g in ((amp, gain - 0.5), (amp, gain + 0.5), (3 - amp, gain)):
                if is_done(manifest, a, g):
                    previous = os.path.join(MODELS_DIR, mf.model_file_name(a, g))
                    break
        train_one(amp, gain, previous, args, log)
        trained_any = True
        if is_done(read_manifest(), amp, gain):
            previous = path
    return 0


def refine_worker(args):
    """Second pass over finished models, in this worker's order; claims keep workers apart."""
    import torch
    import model_file as mf
    torch.set_num_threads(args.threads)
    order = [(int(a), float(g)) for a, g in (item.split(":") for item in args.refine.split(","))]
    log_path = os.path.join(OUT_DIR, f"refine-{order[0][0]}-{order[0][1]:.1f}.log")

    def log(msg):
        line = f"{time.strftime('%H:%M:%S')} {msg}"
        print(line, flush=True)
        with open(log_path, "a") as f:
            f.write(line + "\n")

    for amp, gain in order:
        name = mf.model_file_name(amp, gain)
        entry = read_manifest()["models"].get(name)
        # A retrained model was chosen for its THD as well; refining for ESR alone could undo that.
        if (entry is None or entry.get("refined") or entry.get("retrained")
                or not is_done(read_manifest(), amp, gain)):
            continue
        if claim(name) is not None:
            continue
        entry = read_manifest()["models"][name]
        if entry.get("refined"):
            continue
        train_one(amp, gain, os.path.join(MODELS_DIR, name), args, log, refine_entry=entry)
    return 0


def retrain_worker(args):
    """Trains the listed models anew, in order, each from the model named beside it (a
    neighbour, or itself), replacing the shipped one when within the ESR limit."""
    import torch
    import model_file as mf
    torch.set_num_threads(args.threads)
    order = [(int(a), float(g), float(f)) for a, g, f in
             (item.split(":") for item in args.retrain.split(","))]
    log_path = os.path.join(OUT_DIR, f"retrain-{order[0][0]}-{order[0][1]:.1f}.log")

    def log(msg):
        line = f"{time.strftime('%H:%M:%S')} {msg}"
        print(line, flush=True)
        with open(log_path, "a") as f:
            f.write(line + "\n")

    others = {(int(a), float(g)) for a, g in
              (item.split(":") for item in args.others.split(","))} if args.others else set()
    for i, (amp, gain, start) in enumerate(order):
        entry = read_manifest()["models"].get(mf.model_file_name(amp, gain))
        if args.skip_retrained and entry and entry.get("retrained"):
            log(f"amp {amp} gain {gain}: already retrained, skipped")
            continue
        checkpoint = os.path.join(CHECKPOINTS, mf.model_file_name(amp, gain) + ".npy")
        if os.path.exists(checkpoint):
            os.remove(checkpoint)      # a retrain always starts from the named model
        pending = {(a, g) for a, g, _ in order[i + 1:]} | others

        def bounds(amp=amp, gain=gain, pending=pending):
            """The nearest lower and higher gains of this amp that this run (and the runs
            named in --others) leave as they are: the models the new one must lie between."""
            lower = [g for g in mf.GAINS if g < gain and (amp, g) not in pending]
            upper = [g for g in mf.GAINS if g > gain and (amp, g) not in pending]
            path = lambda g: os.path.join(MODELS_DIR, mf.model_file_name(amp, g))
            return ((path(lower[-1]), lower[-1]) if lower else (None, None),
                    (path(upper[0]), upper[0]) if upper else (None, None))

        train_one(amp, gain, os.path.join(MODELS_DIR, mf.model_file_name(amp, start)), args,
                  log, retrain=True, bounds=bounds if args.between_neighbours else None)
    return 0


# Coordinator ----------------------------------------------------------------------------
def mf_amps():
    import model_file as mf
    return mf.AMPS


def coordinator(args):
    os.makedirs(OUT_DIR, exist_ok=True)
    with open(os.path.join(OUT_DIR, "train.pid"), "w") as f:
        f.write(f"{os.getpid()}\n")
    env = dict(os.environ, OMP_WAIT_POLICY="PASSIVE", OMP_NUM_THREADS=str(args.threads),
               MKL_NUM_THREADS=str(args.threads))
    if args.refine_pass:
        models = [(a, 1.0 + 0.5 * i) for a in mf_amps() for i in range(19)]
        orders = [models, models[::-1], models[19:] + models[:19]]
        pending = ["--refine=" + ",".join(f"{a}:{g}" for a, g in o) for o in orders]
    else:
        pending = ["--chain=" + ",".join(f"{a}:{g}" for a, g in c) for c in default_chains()]
    running = []
    t0 = time.time()
    passthrough = [f"--{k.replace('_', '-')}={v}" for k, v in vars(args).items()
                   if k not in ("chain", "refine", "refine_pass", "processes", "retrain", "others",
                                "between_neighbours", "skip_retrained")
                   and v is not None]
    while pending or running:
        while pending and len(running) < args.processes:
            chain = pending.pop(0)
            cmd = [sys.executable, os.path.abspath(__file__), chain] + passthrough
            log = open(os.path.join(OUT_DIR, f"worker-{len(pending)}.out"), "a")
            running.append(subprocess.Popen(cmd, env=env, stdout=log, stderr=subprocess.STDOUT,
                                            cwd=HERE))
        time.sleep(2)
        running = [p for p in running if p.poll() is None]
    minutes = (time.time() - t0) / 60
    manifest = read_manifest()
    esrs = [m["esr"] for m in manifest["models"].values()]
    print(f"finished in {minutes:.1f} min; {sum(e <= ESR_LIMIT for e in esrs)} of 38 models "
          f"within ESR {ESR_LIMIT}; ESR {min(esrs):.5f} .. {max(esrs):.5f}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--chain", help="worker mode: comma-separated amp:gain list")
    parser.add_argument("--refine", help="worker mode: comma-separated amp:gain list to refine")
    parser.add_argument("--refine-pass", action="store_true",
                        help="train every finished model further; keep only improvements")
    parser.add_argument("--refine-steps", type=int, default=600)
    parser.add_argument("--lr-refine", type=float, default=5e-4)
    parser.add_argument("--retrain", help="worker mode: comma-separated amp:gain:start-gain "
                        "list; each model is trained anew from the model at start-gain")
    parser.add_argument("--retrain-steps", type=int, default=600)
    parser.add_argument("--between-neighbours", action="store_true",
                        help="retrain: keep only weights whose THD lies between the neighbours'")
    parser.add_argument("--skip-retrained", action="store_true",
                        help="retrain: leave models the manifest marks as retrained")
    parser.add_argument("--thd-target", choices=["reference", "spread"], default="reference",
                        help="between neighbours, prefer the THD closest to the reference amp's "
                        "or to the even spread between the bounds by gain")
    parser.add_argument("--others", help="retrain: amp:gain list that other runs retrain at "
                        "the same time, so not bounds for this one")
    parser.add_argument("--validate-every", type=int, default=VALIDATE_EVERY)
    parser.add_argument("--lr-retrain", type=float, default=8e-4)
    parser.add_argument("--harmonic-weight", type=float, default=0.0,
                        help="weight of the error in the steady tones' harmonics alone, "
                        "relative to their energy (needs --tone-weight)")
    parser.add_argument("--harmonic-floor", type=float, default=0.0,
                        help="added to the harmonics' energy, as a fraction of the tone's")
    parser.add_argument("--tone-weight", type=float, default=0.0,
                        help="weight of the steady-tone error in the loss (0: off)")
    parser.add_argument("--processes", type=int, default=3)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--lr-cold", type=float, default=4e-3)
    parser.add_argument("--lr-warm", type=float, default=1.5e-3)
    parser.add_argument("--esr-goal", type=float, default=ESR_GOAL)
    parser.add_argument("--max-steps-cold", type=int, default=4000)
    parser.add_argument("--max-steps-warm", type=int, default=1600)
    parser.add_argument("--min-steps-cold", type=int, default=400)
    parser.add_argument("--min-steps-warm", type=int, default=100)
    args = parser.parse_args()
    sys.path.insert(0, HERE)
    os.makedirs(OUT_DIR, exist_ok=True)
    if args.retrain:
        return retrain_worker(args)
    if args.refine:
        return refine_worker(args)
    return worker(args) if args.chain else coordinator(args)


if __name__ == "__main__":
    sys.exit(main())
