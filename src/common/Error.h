#pragma once

#include <QString>

#include <exception>

namespace parlino {

// An error that carries a user-readable description: the text the controller shows after
// "Error: ". Components throw subclasses of it; anything else that escapes is described by
// describeError().
class Error : public std::exception {
public:
    explicit Error(QString description)
        : m_description(std::move(description))
        , m_utf8(m_description.toUtf8()) {}

    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

// The user-readable description of any exception.
inline QString describeError(const std::exception& error) {
    if (const auto* described = dynamic_cast<const Error*>(&error))
        return described->description();
    return QString::fromUtf8(error.what());
}

} // namespace parlino
