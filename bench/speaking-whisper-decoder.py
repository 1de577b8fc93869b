#!/usr/bin/env python3
"""Makes a random-weight Whisper model (gen_whisper.py's layout) decode like a steady speaker: at
temperature 0 every decoding says, from the start of its window, a segment of SEGMENT_WORDS
confident words every SEGMENT_SECONDS seconds with the timestamps that bound it

    <|0.00|> w w w w w w w <|2.00|><|2.00|> w w w w w w w <|4.00|><|4.00|> ...

until a timestamp reaches the end of the window's audio, which ends the decoding. Asked to detect
the language, it is sure the speaker speaks English, as Whisper is of a language it knows well. So a decoding
costs the encoder plus a speaker's decoder steps (3.5 words and 1 timestamp a second of window),
its segments advance like speech, and the live transcriber confirms text, joins seams and stops
as it would with a speaker. The words do not depend on the audio (a window that starts later says
the same words again), and the encoder is untouched (it costs what the real one costs).

How: the decoder's blocks keep their weights and their cost but add nothing to the residual
stream (their output projections are zero), so the final layer norm sees the token embedding of
the previous token plus the positional embedding of the position; each position's embedding is
set along the embedding of the token the script says there, several times stronger than any
token embedding, and the final layer norm is scaled so that token wins with a wide margin. The
start of transcript's position (the one detection reads the language from, and whose output no
other position sees) says <|en|> the same way.

usage: speaking-whisper-decoder.py FILE   (patched in place)
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whisper_ggml import read_row, tensors_of, write_row, zero_tensor  # noqa: E402

SEGMENT_SECONDS = 2
SEGMENT_WORDS = 7
# Tokens before the first sampled one: start of transcript, language, task.
PROMPT_TOKENS = 3
POSITION_STRENGTH = 4.0  # the position's pull against the previous token's embedding
WEIGHT_SCALE = 10.0
TIMESTAMPS = 1501  # <|0.00|> ... <|30.00|>, the last tokens of the vocabulary
FIRST_WORD = 1001  # odd ids are words (" w<id>") in gen_whisper.py's vocabulary
ENGLISH = 50259  # <|en|>, right after the start of transcript in a multilingual vocabulary


def script(positions, first_timestamp):
    """The token each sampled position says."""
    tokens = [first_timestamp]
    word = FIRST_WORD
    segment = 0
    while len(tokens) < positions:
        for _ in range(SEGMENT_WORDS):
            tokens.append(word)
            word += 2
        segment += 1
        timestamp = first_timestamp + min(segment * SEGMENT_SECONDS * 50, TIMESTAMPS - 1)
        tokens += [timestamp, timestamp]
    return tokens[:positions]


def main():
    path = sys.argv[1]
    with open(path, 'r+b') as f:
        tensors = tensors_of(f)
        embedding_type, (width, n_vocab), embedding_offset, _ = \
            tensors['decoder.token_embedding.weight']
        position_type, (_, n_positions), position_offset, _ = \
            tensors['decoder.positional_embedding']
        layer = 0
        while 'decoder.blocks.%d.mlp.2.weight' % layer in tensors:
            for part in ('attn.out', 'cross_attn.out', 'mlp.2'):
                for kind in ('weight', 'bias'):
                    _, _, offset, size = tensors['decoder.blocks.%d.%s.%s' % (layer, part, kind)]
                    zero_tensor(f, offset, size)
            layer += 1
        row = read_row(f, embedding_type, width, embedding_offset, ENGLISH)
        write_row(f, position_type, width, position_offset, 0, POSITION_STRENGTH * row)
        tokens = script(n_positions - PROMPT_TOKENS, n_vocab - TIMESTAMPS)
        for i, token in enumerate(tokens):
            row = read_row(f, embedding_type, width, embedding_offset, token)
            write_row(f, position_type, width, position_offset, PROMPT_TOKENS + i,
                      POSITION_STRENGTH * row)
        for name, values in (('decoder.ln.weight', np.full(width, WEIGHT_SCALE)),
                             ('decoder.ln.bias', np.zeros(width))):
            ftype, shape, offset, _ = tensors[name]
            assert ftype == 0 and shape == (width,), name
            write_row(f, ftype, width, offset, 0, values)
    print('patched', path, '(%d decoder layers silenced)' % layer)


main()
