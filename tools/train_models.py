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
def train_one(amp, gain, warm_from, args, log, refine_entry=None):
    """Trains one model. With refine_entry (its manifest entry) the shipped model is trained
    further from its own weights, and replaced only if its validation ESR improves."""
    import numpy as np
    import torch

    import model_file as mf
    import reference_amp as ra
    import training_audio as ta
    import wavenet_torch as wt

    seed = model_seed(amp, gain) + (100000 if refine_entry else 0)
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
    opt = torch.optim.Adam(net.parameters(), lr=lr)
    sched = torch.optim.lr_scheduler.LambdaLR(
        opt, lambda s: max(0.05, 0.5 ** (s / (max_steps / 4))))

    def validation_esr():
        y = net.run(x_val)
        return float(np.sum((y - y_val) ** 2) / val_energy)

    best = (validation_esr(), net.export_weights(), 0)
    log(f"amp {amp} gain {gain}: start ESR {best[0]:.5f} ({'warm' if warm else 'cold'})")
    t0 = time.time()
    n = len(y_train)
    step = 0
    while step < max_steps:
        starts = rng.integers(0, n - SEGMENT, BATCH)
        xb = torch.stack([xt[s:s + SEGMENT + pad] for s in starts])[:, None, :]
        yb = torch.stack([yt[s:s + SEGMENT] for s in starts])
        opt.zero_grad()
        loss = torch.mean((net(xb) - yb) ** 2) / train_energy
        loss.backward()
        torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
        opt.step()
        sched.step()
        step += 1
        if step % VALIDATE_EVERY == 0 or step == max_steps:
            esr = validation_esr()
            if esr < best[0]:
                best = (esr, net.export_weights(), step)
                os.makedirs(CHECKPOINTS, exist_ok=True)
                np.save(checkpoint + ".tmp.npy", best[1])
                os.replace(checkpoint + ".tmp.npy", checkpoint)
                with open(checkpoint + ".json", "w") as f:
                    json.dump({"steps": earlier_steps + step, "start": start_from}, f)
            log(f"amp {amp} gain {gain}: step {step} loss {loss.item():.5f} "
                f"val ESR {esr:.5f} best {best[0]:.5f} ({time.time() - t0:.0f} s)")
            if step >= min_steps and best[0] <= args.esr_goal:
                break
    seconds = time.time() - t0

    # Final figures from the exported float32 weights, as the plug-in will run them.
    net.import_weights(best[1])
    esr = validation_esr()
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
        if entry is None or entry.get("refined") or not is_done(read_manifest(), amp, gain):
            continue
        if claim(name) is not None:
            continue
        entry = read_manifest()["models"][name]
        if entry.get("refined"):
            continue
        train_one(amp, gain, os.path.join(MODELS_DIR, name), args, log, refine_entry=entry)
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
                   if k not in ("chain", "refine", "refine_pass", "processes") and v is not None]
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
    if args.refine:
        return refine_worker(args)
    return worker(args) if args.chain else coordinator(args)


if __name__ == "__main__":
    sys.exit(main())
