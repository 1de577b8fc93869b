// The clean-up client's own overhead: the round trip it measures minus the time the loopback
// server reports in Server-Timing, over many sequential requests on a kept-alive connection.
// Prints the median and the 90th percentile; the goal is a median under 20 ms.
#include "cloud/CloudCleanupClient.h"
#include "https/LoopbackHttpsServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;
using namespace parlino;
using namespace parlino::testing;

namespace {

// Measures how much time the clean-up client adds on top of the server's own work. Each sample
// pairs the measured round trip with the server time the response reports, and report prints
// medians and the 90th percentile of their difference. measure sends requests one after another
// inside a coroutine driven by a local event loop. main runs three series on the same client: one
// handshake request, 200 instant replies and 50 replies delayed 40 ms, then prints how many
// connections the server saw.
struct Sample {
    double roundTripMs;
    double serverMs;
};

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(fraction * double(values.size()))));
}

std::vector<Sample> measure(const CloudCleanupClient& client, int count) {
    std::vector<Sample> samples;
    QEventLoop loop;
    // Each request is awaited before the next, so every sample times one exchange on the shared
    // connection; the loop quits only after the last one.
    auto run = [&]() -> QCoro::Task<> {
        for (int i = 0; i < count; ++i) {
            const CloudCleanupResult result = co_await client.cleanup(
                QStringLiteral("so um this is a dictated sentence that needs polishing"),
                QStringLiteral("bench-license"), QStringLiteral("bench-device"));
            samples.push_back(
                {result.timing->roundTripMilliseconds, *result.timing->serverTotalMilliseconds});
        }
        loop.quit();
    };
    // Starting the task before exec lets the event loop drive its awaits; exec returns once the
    // coroutine calls quit.
    auto task = run();
    loop.exec();
    return samples;
}

void report(const char* label, const std::vector<Sample>& samples) {
    std::vector<double> overhead, roundTrip;
    for (const Sample& sample : samples) {
        // Clamped at zero so a server time above the round trip counts as no overhead rather than
        // a negative one.
        overhead.push_back(std::max(0.0, sample.roundTripMs - sample.serverMs));
        roundTrip.push_back(sample.roundTripMs);
    }
    std::printf("%-28s n=%3zu  round trip median %7.2f ms  client overhead median %6.2f ms  "
                "p90 %6.2f ms  (goal: median < 20 ms)\n",
                label, samples.size(), percentile(roundTrip, 0.5), percentile(overhead, 0.5),
                percentile(overhead, 0.9));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // One log line per exchange would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("com.parlino.app.AI Polish.info=false"));
    LoopbackHttpsServer server;
    // The handler captures this by reference, so setting it later delays every response from then
    // on.
    std::chrono::milliseconds serverWork{0};
    server.setHandler([&](const HttpRequest&) {
        HttpResponse response{200,
                              "OK",
                              {{"Content-Type", "application/json"}},
                              R"({"text":"This is a dictated sentence that needs polishing.",)"
                              R"("remaining_usd":4.25,"monthly_allowance_usd":5})"};
        response.delay = serverWork;
        response.reportServerTime = true;
        return response;
    });
    const CloudServiceConfig config = CloudServiceConfig::resolve(
        server.baseUrl().toString(), QStringLiteral("BenchKey0123456789BenchKey0123456789abcdefg"));
    const CloudCleanupClient client(config, QStringLiteral("Parlino/v1.0.0"));

    // The first exchange pays for the TLS handshake.
    report("first request (handshake)", measure(client, 1));
    report("server answers at once", measure(client, 200));
    serverWork = 40ms;
    report("server works 40 ms", measure(client, 50));
    // A count above one means the client opened a new connection instead of reusing the kept-alive
    // one.
    std::printf("connections opened: %d\n", server.connectionCount());
    return 0;
}
