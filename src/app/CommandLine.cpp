#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace parlino {

std::optional<CommandLineOutcome> readCommandLine(const QStringList& arguments,
                                                  const QString& version) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Dictation into any application: press the global shortcut (Alt+Space\n"
                       "unless you chose another), speak, and press it again. Parlino runs in the\n"
                       "system tray; starting it again shows the running one."));
    // Single-dash words are whole options, as for Qt's own "-session" below.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Not addHelpOption: its --help-all lists Qt's own options, which Parlino does not take.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption versionOption = parser.addVersionOption();
    // An X11 session manager that restores the session starts Parlino again with the id Qt gave
    // it; Qt reads that option itself, so it stays accepted (and out of the help).
    QCommandLineOption session(QStringLiteral("session"), {}, QStringLiteral("id"));
    session.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(session);

    const QString program =
        arguments.isEmpty() ? QStringLiteral("parlino") : QFileInfo(arguments.first()).fileName();
    const auto usageError = [&program](const QString& message) {
        return CommandLineOutcome{
            .exitCode = 2,
            .standardError = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                                 .arg(program, message),
        };
    };
    if (!parser.parse(arguments.isEmpty() ? QStringList{program} : arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        // Without a QCoreApplication yet, the help text has a placeholder for the program.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), program);
        return CommandLineOutcome{.exitCode = 0, .standardOutput = text};
    }
    if (parser.isSet(versionOption))
        return CommandLineOutcome{.exitCode = 0,
                                  .standardOutput = QStringLiteral("Parlino %1\n").arg(version)};
    if (!parser.positionalArguments().isEmpty())
        return usageError(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    return std::nullopt;
}

QStringList commandLineArguments(int argc, char** argv) {
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace parlino
