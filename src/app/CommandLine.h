#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace parlino {

// What the command line asks of a launch that has not started anything yet: `parlino --help`
// and `parlino --version` print and end, anything else the program does not know is an error.
struct CommandLineOutcome {
    int exitCode = 0;
    QString standardOutput; // printed as it stands, when not empty
    QString standardError;  // likewise
};

// Reads `arguments` (the program's name first). Returns nothing when Parlino is to run, otherwise
// the outcome to print and the exit code to end with: 0 after --help or --version, 2 for an
// unknown option or an argument (Parlino takes none). Pure: touches no global state.
std::optional<CommandLineOutcome> readCommandLine(const QStringList& arguments,
                                                  const QString& version);

// The arguments of main() as text, for readCommandLine.
QStringList commandLineArguments(int argc, char** argv);

} // namespace parlino
