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
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whisper_ggml import read_row, tensors_of  # noqa: E402

WEIGHT_SCALE = 10.0
LAST_TIMESTAMP_BOOST = 400.0  # logits; a text token's logit reaches about 160 after the scaling


def main():
    path = sys.argv[1]
    with open(path, 'r+b') as f:
        tensors = tensors_of(f)
        ftype, shape, offset, _ = tensors['decoder.token_embedding.weight']
        width, n_vocab = shape[0], shape[1]
        last_timestamp = read_row(f, ftype, width, offset, n_vocab - 1)
        bias = LAST_TIMESTAMP_BOOST * last_timestamp / np.dot(last_timestamp, last_timestamp)
        for name, values in (('decoder.ln.weight', np.full(width, WEIGHT_SCALE)),
                             ('decoder.ln.bias', bias)):
            ftype, shape, offset, _ = tensors[name]
            assert ftype == 0 and shape == (width,), name
            f.seek(offset)
            f.write(values.astype(np.float32).tobytes())
    print('patched', path)


main()
