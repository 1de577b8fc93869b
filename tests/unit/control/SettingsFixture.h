#pragma once

#include "control/AppSettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace parlino::testing {

// A private $XDG_CONFIG_HOME holding the settings file (and the autostart folder) of one case.
class SettingsHome {
public:
    SettingsHome() {
        EXPECT_TRUE(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    }

    QString path() const { return m_dir.path(); }
    QString settingsFile() const { return m_dir.path() + QStringLiteral("/Parlino/Parlino.conf"); }
    QString autostartFile() const {
        return m_dir.path() + QStringLiteral("/autostart/parlino.desktop");
    }

    // Writes `entries` ("key=value" lines) as the settings file's [General] group, as a user or an
    // earlier version left it.
    void writeSettings(const QString& entries) const {
        QDir().mkpath(m_dir.path() + QStringLiteral("/Parlino"));
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\n" + entries.toUtf8() + "\n");
    }

    // The settings file's [General] entries as they stand on disk: key to raw value text.
    QMap<QString, QString> storedEntries() const {
        QMap<QString, QString> entries;
        QFile file(settingsFile());
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        bool inGeneral = false;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1Char('['))) {
                inGeneral = line == QLatin1String("[General]");
                continue;
            }
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (inGeneral && equals > 0)
                entries.insert(line.left(equals), line.mid(equals + 1));
        }
        return entries;
    }

    std::unique_ptr<AppSettings> open(const QString& systemLanguage = QStringLiteral("de")) const {
        return std::make_unique<AppSettings>(systemLanguage);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace parlino::testing
