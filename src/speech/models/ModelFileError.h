#pragma once

#include "common/Error.h"

namespace parlino {

// A model file that cannot be used: missing, unreadable, cut short, of the other model family,
// or not a model the recognizers can load safely. The description names the file (not its
// folder) and tells the user what to do.
class ModelFileError : public Error {
public:
    enum class Kind { missing, unreadable, truncated, wrongFamily, invalid, verificationFailed };

    ModelFileError(Kind kind, QString description)
        : Error(std::move(description))
        , m_kind(kind) {}

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

} // namespace parlino
