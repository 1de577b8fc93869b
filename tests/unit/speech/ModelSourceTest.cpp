/*
 * Checks that each catalogue model id maps to a download source and that download addresses are
 * built from a hub base address. Every catalogue entry must resolve to a bare file name of its
 * engine's family, and no two entries may share a file. The hub base comes from
 * PARLINO_MODEL_BASE_URL only when that holds an http or https address; otherwise the public https
 * hub is used.
 */
#include "speech/models/ModelSource.h"
#include "speech/models/ModelCatalogue.h"

#include <gmock/gmock.h>

namespace parlino {
namespace {

// Every catalogue entry has a file of its engine's family, and the names stay unique.
TEST(ModelSource, CoversTheCatalogueWithFilesOfTheRightFamily) {
    QStringList fileNames;
    for (const ModelInfo& info : catalogue::availableModels()) {
        const auto source = modelSource(info.id);
        ASSERT_TRUE(source) << info.id.toStdString();
        EXPECT_EQ(source->family, info.engine == EngineType::parakeet ? ModelFamily::parakeet
                                                                      : ModelFamily::whisper);
        EXPECT_FALSE(source->fileName.contains(QLatin1Char('/')));
        fileNames.append(source->fileName);
    }
    // Removing duplicates and comparing the count with the catalogue size proves that the file
    // names are unique.
    fileNames.removeDuplicates();
    EXPECT_EQ(fileNames.size(), qsizetype(catalogue::availableModels().size()));
    // "parakeet-v3" is not a model id, so it has no source.
    EXPECT_FALSE(modelSource(QStringLiteral("parakeet-v3")));
}

TEST(ModelSource, BuildsTheHubsDownloadAddress) {
    const auto source = *modelSource(QStringLiteral("whisper-large-v3-turbo"));
    EXPECT_EQ(modelFileUrl(QUrl(QStringLiteral("http://127.0.0.1:8080")), source),
              QUrl(QStringLiteral("http://127.0.0.1:8080/ggerganov/whisper.cpp/resolve/main/"
                                  "ggml-large-v3-turbo-q8_0.bin")));
    // A base with a path keeps it as a prefix of the repository path.
    EXPECT_EQ(modelFileUrl(QUrl(QStringLiteral("http://127.0.0.1:8080/mirror/")), source).path(),
              QStringLiteral("/mirror/ggerganov/whisper.cpp/resolve/main/"
                             "ggml-large-v3-turbo-q8_0.bin"));
}

TEST(ModelSource, TakesTheHubAddressFromTheEnvironmentOnlyWhenItIsHttp) {
    // The variable is unset first, so this captures the built-in hub that the rejected values must
    // fall back to.
    const QUrl publicHub = [] {
        qunsetenv("PARLINO_MODEL_BASE_URL");
        return modelHubBaseUrl();
    }();
    EXPECT_EQ(publicHub.scheme(), QStringLiteral("https"));
    const struct {
        const char* value;
        QUrl expected;
    } cases[] = {
        {"http://127.0.0.1:9000", QUrl(QStringLiteral("http://127.0.0.1:9000"))},
        {"https://127.0.0.2/models", QUrl(QStringLiteral("https://127.0.0.2/models"))},
        {"file:///etc", publicHub},
        {"not a url", publicHub},
        {"", publicHub},
    };
    for (const auto& c : cases) {
        qputenv("PARLINO_MODEL_BASE_URL", c.value);
        EXPECT_EQ(modelHubBaseUrl(), c.expected) << c.value;
    }
    // The variable is unset again so later tests read the built-in hub.
    qunsetenv("PARLINO_MODEL_BASE_URL");
}

} // namespace
} // namespace parlino
