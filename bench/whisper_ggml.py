"""Reading and patching the tensors of a ggml Whisper model file (gen_whisper.py's layout: f32,
f16 or q8_0 tensors), for the live benchmark's model scripts."""
import struct

import numpy as np

# Bytes of a q8_0 block: an f16 scale and 32 int8 values.
Q8_0_BLOCK = 34


def tensor_table(f):
    """Yields (name, ftype, shape, data offset, data size) of every tensor."""
    magic, = struct.unpack('<i', f.read(4))
    assert magic == 0x67676d6c, 'not a ggml Whisper file'
    f.read(44)  # hyper-parameters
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
        size = {0: 4 * count, 1: 2 * count, 8: count // 32 * Q8_0_BLOCK}[ftype]
        yield name, ftype, shape, f.tell(), size
        f.seek(size, 1)


def tensors_of(f):
    """name -> (ftype, shape, data offset, data size)."""
    return {name: (ftype, shape, offset, size)
            for name, ftype, shape, offset, size in tensor_table(f)}


def read_row(f, ftype, width, offset, row):
    """Row `row` of a 2-D tensor whose rows have `width` values, as float64."""
    if ftype == 0:
        f.seek(offset + 4 * width * row)
        return np.frombuffer(f.read(4 * width), np.float32).astype(np.float64)
    if ftype == 1:
        f.seek(offset + 2 * width * row)
        return np.frombuffer(f.read(2 * width), np.float16).astype(np.float64)
    blocks = width // 32
    f.seek(offset + Q8_0_BLOCK * blocks * row)
    raw = f.read(Q8_0_BLOCK * blocks)
    values = []
    for b in range(blocks):
        scale, = np.frombuffer(raw[Q8_0_BLOCK * b:Q8_0_BLOCK * b + 2], np.float16)
        values.append(np.frombuffer(raw[Q8_0_BLOCK * b + 2:Q8_0_BLOCK * (b + 1)], np.int8) *
                      np.float64(scale))
    return np.concatenate(values)


def write_row(f, ftype, width, offset, row, values):
    """Writes `values` (float) as row `row` of an f32 or f16 tensor."""
    assert ftype in (0, 1), 'only f32 and f16 rows are written'
    dtype = np.float32 if ftype == 0 else np.float16
    f.seek(offset + np.dtype(dtype).itemsize * width * row)
    f.write(np.asarray(values, dtype).tobytes())


def zero_tensor(f, offset, size):
    """All zeros in f32, f16 and q8_0 alike (a q8_0 block of scale 0 and values 0)."""
    f.seek(offset)
    f.write(bytes(size))
