#!/bin/sh
# Makes the WAV reader's fixtures in wav/ with third-party writers (sox, and libsndfile through
# sndfile-tools), plus sox's own decoding of every file the reader must load, as raw
# little-endian doubles in wav/<name>.f64. The files are committed: the tests need neither tool.
# Needs: sox, sndfile-tools, /usr/bin/python3. Run from anywhere; the output is deterministic.
set -eu
cd "$(dirname "$0")"
out=wav
rm -rf "$out"
mkdir -p "$out"

tone() { # tone <rate> <sox output options...> <file>: 64 samples of a 1 kHz sine, undithered
    rate=$1
    shift
    sox -D -R -r "$rate" -n "$@" synth 64s sine 1000 vol 0.9
}

# Loaded by the reader.
tone 48000 -b 16 "$out/pcm16.wav"
tone 44100 -b 24 -t wavpcm "$out/pcm24.wav"
tone 96000 -b 32 -e signed-integer -t wavpcm "$out/pcm32.wav"
tone 48000 -b 32 -e floating-point "$out/float32.wav"       # 18-byte fmt, fact chunk
sndfile-generate-chirp -amp 0.8 1000 0.1 "$out/float32_libsndfile.wav" >/dev/null  # fact, LIST, PEAK

# Chunks that sox does not write, added to sox files: an odd-sized JUNK chunk (with its pad
# byte) and a bext chunk before fmt, a LIST chunk between fmt and data.
tone 48000 -b 16 "$out/pcm16_junk.wav"
tone 44100 -b 24 -t wavpcm "$out/pcm24_bext.wav"
tone 48000 -b 16 "$out/pcm16_list.wav"
/usr/bin/python3 - "$out" <<'PY'
import struct, sys
folder = sys.argv[1]

def chunk(cid, payload):
    data = cid + struct.pack('<I', len(payload)) + payload
    return data + (b'\0' if len(payload) % 2 else b'')

def insert(name, chunk_bytes, before):
    path = f'{folder}/{name}'
    b = open(path, 'rb').read()
    at = b.index(before)
    b = b[:at] + chunk_bytes + b[at:]
    b = b[:4] + struct.pack('<I', len(b) - 8) + b[8:]
    open(path, 'wb').write(b)

insert('pcm16_junk.wav', chunk(b'JUNK', b'\0' * 27), b'fmt ')
bext = b'Cabinet impulse response'.ljust(256, b'\0') + b'Orvelix'.ljust(32, b'\0') + b'\0' * 32 \
       + b'2026-01-01' + b'12:00:00' + b'\0' * 8 + struct.pack('<H', 1) + b'\0' * 64 + b'\0' * 190
insert('pcm24_bext.wav', chunk(b'bext', bext), b'fmt ')
info = b'INFO' + chunk(b'INAM', b'Cab 1\0') + chunk(b'ICMT', b'close mic\0')
insert('pcm16_list.wav', chunk(b'LIST', info), b'data')
PY

# Refused by the reader.
tone 48000 -b 24 "$out/pcm24_extensible.wav"                # sox writes >16-bit as extensible
tone 48000 -b 16 -c 2 "$out/pcm16_stereo.wav"
tone 48000 -b 8 "$out/pcm8.wav"
tone 48000 -b 64 -e floating-point "$out/float64.wav"
tone 8000 -e a-law "$out/alaw.wav"
tone 8000 -e u-law "$out/ulaw.wav"
sox -D -R -n -r 8000 -e ima-adpcm "$out/ima_adpcm.wav" synth 505s sine 1000
sox -D -R -n -r 8000 -e ms-adpcm "$out/ms_adpcm.wav" synth 500s sine 1000

# sox's decoding of the files the reader loads.
for f in pcm16 pcm24 pcm32 float32 float32_libsndfile pcm16_junk pcm24_bext pcm16_list; do
    sox -V1 "$out/$f.wav" -t f64 -L "$out/$f.f64"
done
