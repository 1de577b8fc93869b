#include "app/CommandLine.h"

#include <gmock/gmock.h>

using parlino::CommandLineOutcome;
using parlino::readCommandLine;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

const QString version = QStringLiteral("2.3.1");

std::optional<CommandLineOutcome> read(const QStringList& arguments) {
    return readCommandLine(QStringList{QStringLiteral("/usr/bin/parlino")} + arguments, version);
}

TEST(CommandLine, WithoutArgumentsParlinoRuns) {
    EXPECT_EQ(read({}), std::nullopt);
    // What a session manager adds when it restores the session, read by Qt itself.
    EXPECT_EQ(read({"-session", "1a2b3c"}), std::nullopt);
    EXPECT_EQ(read({"--session=1a2b3c"}), std::nullopt);
}

TEST(CommandLine, VersionPrintsTheVersionAndEnds) {
    for (const char* option : {"--version", "-v"}) {
        const auto outcome = read({option});
        ASSERT_TRUE(outcome) << option;
        EXPECT_EQ(outcome->exitCode, 0);
        EXPECT_EQ(outcome->standardOutput, "Parlino 2.3.1\n");
        EXPECT_EQ(outcome->standardError, "");
    }
}

TEST(CommandLine, HelpPrintsTheUsageWithTheProgramsNameAndEnds) {
    for (const char* option : {"--help", "-h"}) {
        const auto outcome = read({option});
        ASSERT_TRUE(outcome) << option;
        EXPECT_EQ(outcome->exitCode, 0);
        const std::string help = outcome->standardOutput.toStdString();
        EXPECT_THAT(help, HasSubstr("Usage: parlino [options]\n"));
        EXPECT_THAT(help, HasSubstr("--version"));
        EXPECT_THAT(help, HasSubstr("--help"));
        EXPECT_THAT(help, HasSubstr("Alt+Space"));
        EXPECT_THAT(help, ::testing::Not(HasSubstr("session")));
        EXPECT_THAT(help, ::testing::Not(HasSubstr("help-all"))); // Qt's options are not taken
        EXPECT_EQ(outcome->standardError, "");
    }
}

TEST(CommandLine, AnythingElseIsAUsageErrorWithExitStatusTwo) {
    struct Case {
        QStringList arguments;
        const char* named; // what the message names
    };
    const Case cases[] = {
        {{"--verbose"}, "'verbose'"},
        {{"-x"}, "'x'"},
        {{"--version=3"}, "version"},
        {{"--help-all"}, "'help-all'"},
        {{"-session"}, "session"}, // the option without its value
        {{"notes.txt"}, "'notes.txt'"},
        {{"--", "--help"}, "'--help'"}, // after "--" an argument, never an option
    };
    for (const Case& c : cases) {
        const auto outcome = read(c.arguments);
        const std::string trace = c.arguments.join(' ').toStdString();
        ASSERT_TRUE(outcome) << trace;
        EXPECT_EQ(outcome->exitCode, 2) << trace;
        EXPECT_EQ(outcome->standardOutput, "") << trace;
        const std::string error = outcome->standardError.toStdString();
        EXPECT_THAT(error, ::testing::StartsWith("parlino: ")) << trace;
        EXPECT_THAT(error, HasSubstr(c.named)) << trace;
        EXPECT_THAT(error, ::testing::EndsWith("Try 'parlino --help' for more information.\n"))
            << trace;
    }
}

} // namespace
