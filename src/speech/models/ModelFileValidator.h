#pragma once

#include "audio/DurableFile.h"
#include "speech/models/GgmlLayout.h"

#include <QString>

namespace parlino {

using ggml_layout::ModelFamily;

// Reads a ggml model file's header, vocabulary and tensor table (not the weights) and checks them
// against what whisper.cpp's loader of `family` expects: plausible dimensions, every tensor once
// with its expected shape and type size, and the weights ending exactly at the end of the file.
// The loaders accept some truncated files as "loaded", abort the process on others and allocate
// until killed when given the other family's file, so no file reaches them unchecked.
//
// Throws ModelFileError (truncated, wrongFamily, invalid, missing, unreadable). Blocking file
// I/O (never on a special file); thread-safe.
void validateModelFile(const QString& path, ModelFamily family);

// Opens the model file at `path` for reading and fills `info`: through a symbolic link (a model
// kept elsewhere), but only a regular file, and never waiting on a FIFO or a device. Throws
// ModelFileError (missing, unreadable). Thread-safe.
durable::UniqueFd openModelFile(const QString& path, struct stat* info);

} // namespace parlino
