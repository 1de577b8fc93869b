#!/usr/bin/env python3
"""Makes a random-weight Whisper model (gen_whisper.py's layout, f16/f32/q8_0 tensors) decode like a
terse speaker: at temperature 0 every decoding says one confident text token and then the last
timestamp, <|30.00|>, which ends the window. The encoder is untouched, so a decoding costs what
the encoder costs plus the fewest decoder steps: a lower bound of a decoding with speech, without
the random model's temperature fallbacks (each of them 220 steps of five candidates).

It scales the decoder's final layer-norm weight (confident text tokens, so the average
log-probability passes) and sets its bias along the <|30.00|> token's embedding row (that token
then wins as soon as the timestamp rules allow one after text).

usage: terse-whisper-decoder.py FILE   (patched in place)
"""
import struct
import sys

import numpy as np

WEIGHT_SCALE = 10.0
LAST_TIMESTAMP_BOOST = 400.0  # logits; a text token's logit reaches about 160 after the scaling


def tensor_table(f):
    """Yields (name, ftype, shape, data offset, data size) of every tensor."""
    magic, = struct.unpack('<i', f.read(4))
    assert magic == 0x67676d6c, 'not a ggml Whisper file'
    hparams = struct.unpack('<11i', f.read(44))
    n_mel, n_fft = struct.unpack('<ii', f.read(8))
    f.seek(4 * n_mel * n_fft, 1)
    n_tokens, = struct.unpack('<i', f.read(4))
    for _ in range(n_tokens):
        length, = struct.unpack('<i', f.read(4))
        f.seek(length, 1)
    while True:
        head = f.read(12)
        if len(head) < 12:
            return
        n_dims, name_length, ftype = struct.unpack('<iii', head)
        shape = struct.unpack('<%di' % n_dims, f.read(4 * n_dims))
        name = f.read(name_length).decode()
        count = int(np.prod(shape))
        size = {0: 4 * count, 1: 2 * count, 8: count // 32 * 34}[ftype]
        yield name, ftype, shape, f.tell(), size
        f.seek(size, 1)


def read_row(f, ftype, width, offset, row):
    if ftype == 0:
        f.seek(offset + 4 * width * row)
        return np.frombuffer(f.read(4 * width), np.float32).astype(np.float64)
    if ftype == 1:
        f.seek(offset + 2 * width * row)
        return np.frombuffer(f.read(2 * width), np.float16).astype(np.float64)
    # q8_0: blocks of an f16 scale and 32 int8 values
    blocks = width // 32
    f.seek(offset + 34 * blocks * row)
    raw = f.read(34 * blocks)
    values = []
    for b in range(blocks):
        scale, = np.frombuffer(raw[34 * b:34 * b + 2], np.float16)
        values.append(np.frombuffer(raw[34 * b + 2:34 * b + 34], np.int8) * np.float64(scale))
    return np.concatenate(values)


def main():
    path = sys.argv[1]
    with open(path, 'r+b') as f:
        tensors = {name: (ftype, shape, offset) for name, ftype, shape, offset, _ in tensor_table(f)}
        ftype, shape, offset = tensors['decoder.token_embedding.weight']
        width, n_vocab = shape[0], shape[1]
        last_timestamp = read_row(f, ftype, width, offset, n_vocab - 1)
        bias = LAST_TIMESTAMP_BOOST * last_timestamp / np.dot(last_timestamp, last_timestamp)
        for name, values in (('decoder.ln.weight', np.full(width, WEIGHT_SCALE)),
                             ('decoder.ln.bias', bias)):
            ftype, shape, offset = tensors[name]
            assert ftype == 0 and shape == (width,), name
            f.seek(offset)
            f.write(values.astype(np.float32).tobytes())
    print('patched', path)


main()
