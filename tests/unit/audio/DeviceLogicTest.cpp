// The input-device rules, the diagnostics text, the change filter and the grace period: pure
// logic over what the sound server reports.
#include "audio/ConfigChangeGrace.h"
#include "audio/DeviceChangeFilter.h"
#include "audio/DeviceDiagnostics.h"
#include "audio/ExceptionBridge.h"
#include "audio/InputDeviceSelection.h"

#include <gmock/gmock.h>

#include <stdexcept>
#include <string>

using namespace parlino;
using namespace std::chrono_literals;
using AudioDeviceHelper::InputDevice;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A transport code and the text transport::text should give for it.
struct TransportTextCase {
    std::uint32_t code;
    const char* text;
};

// Prints the code in hexadecimal so a failing case shows the raw value.
void PrintTo(const TransportTextCase& param, std::ostream* os) {
    *os << std::hex << "0x" << param.code << " -> " << param.text;
}

class TransportText : public ::testing::TestWithParam<TransportTextCase> {};

// Known codes get a name. Any other code is spelled as its four characters when all are printable,
// otherwise as unpadded hexadecimal; 0x00000041 becomes 0x41 because its zero bytes are not
// printable.
TEST_P(TransportText, NamesKnownCodesAndSpellsOthersOnlyWhenPrintable) {
    EXPECT_EQ(transport::text(GetParam().code), QString::fromUtf8(GetParam().text));
}

// fwre is not among the named codes, so it is spelled out. 0 has no printable byte and prints as
// 0x0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransportText,
    ::testing::Values(TransportTextCase{transport::fourCharCode("blea"), "BluetoothLE"},
                      TransportTextCase{transport::fourCharCode("bltn"), "built-in"},
                      TransportTextCase{transport::fourCharCode("blue"), "Bluetooth"},
                      TransportTextCase{transport::fourCharCode("grup"), "aggregate"},
                      TransportTextCase{transport::fourCharCode("usb "), "USB"},
                      TransportTextCase{transport::fourCharCode("virt"), "virtual"},
                      TransportTextCase{transport::fourCharCode("fwre"), "fwre"},
                      TransportTextCase{0, "0x0"},
                      // One control byte is enough to fall back to hexadecimal.
                      TransportTextCase{0x61620a64, "0x61620a64"},
                      TransportTextCase{0x7f414243, "0x7f414243"},
                      TransportTextCase{0x00000041, "0x41"}));

// Properties reported for a source and the transport code they should map to.
struct TransportCase {
    transport::SourceProperties properties;
    std::uint32_t code;
};

// Prints the bus, the api and the expected transport as text rather than as a raw code.
void PrintTo(const TransportCase& param, std::ostream* os) {
    *os << "bus=" << param.properties.bus.toStdString()
        << " api=" << param.properties.api.toStdString() << " -> "
        << transport::text(param.code).toStdString();
}

class TransportFromProperties : public ::testing::TestWithParam<TransportCase> {};

TEST_P(TransportFromProperties, MapsBusAndApi) {
    EXPECT_EQ(transport::fromSourceProperties(GetParam().properties), GetParam().code);
}

// Traces: a usb bus gives USB and a bluetooth bus gives Bluetooth. With no bus, a bluez5 api and
// bap-duplex in the fourth field give BluetoothLE. A pci bus, or no bus with internal in the third
// field, gives built-in. firewire gives FireWire. All fields empty means virtual, while alsa alone
// or an unlisted bus such as thunderbolt stays unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransportFromProperties,
    ::testing::Values(TransportCase{{"usb", "alsa", "", ""}, transport::kUsb},
                      TransportCase{{"bluetooth", "bluez", "headset", "headset_head_unit"},
                                    transport::kBluetooth},
                      TransportCase{{"", "bluez5", "", "bap-duplex"}, transport::kBluetoothLE},
                      TransportCase{{"pci", "alsa", "", ""}, transport::kBuiltIn},
                      TransportCase{{"", "alsa", "internal", ""}, transport::kBuiltIn},
                      TransportCase{{"firewire", "alsa", "", ""}, transport::kFireWire},
                      TransportCase{{"", "", "", ""}, transport::kVirtual},
                      TransportCase{{"", "alsa", "", ""}, transport::kUnknown},
                      TransportCase{{"thunderbolt", "alsa", "", ""}, transport::kUnknown}));

// isBluetooth is true for both Bluetooth codes and false for the other codes checked, unknown
// included.
TEST(TransportFromProperties, OnlyTheTwoBluetoothKindsAreBluetooth) {
    EXPECT_TRUE(transport::isBluetooth(transport::kBluetooth));
    EXPECT_TRUE(transport::isBluetooth(transport::kBluetoothLE));
    EXPECT_FALSE(transport::isBluetooth(transport::kUsb));
    EXPECT_FALSE(transport::isBluetooth(transport::kUnknown));
}

// Whole rates gain a trailing .0 and fractional rates keep their fraction; the diagnostics line
// prints nominalRate the same way.
TEST(DeviceDiagnostics, SampleRatesPrintAsDoubles) {
    EXPECT_EQ(sampleRateText(48000), "48000.0");
    EXPECT_EQ(sampleRateText(44100), "44100.0");
    EXPECT_EQ(sampleRateText(0), "0.0");
    EXPECT_EQ(sampleRateText(22050.5), "22050.5");
}

// Index 0 is an ordinary source on this server (ids are source indices).
SourceSnapshot makeSnapshot() {
    // As the expectations below use them, each source's fields are: index, name (the uid),
    // description, monitor flag and rate, with the transport last. Source 0 is a monitor, source 2
    // has an empty name and description, and the default is usb_mic.
    SourceSnapshot snapshot;
    snapshot.sources = {
        {0, "alsa_output.monitor", "Monitor of Speakers", true, 48000, 2, transport::kBuiltIn},
        {1, "usb_mic", "USB Microphone", false, 48000, 1, transport::kUsb},
        {2, "", "", false, 44100, 2, transport::kUnknown},
        {3, "headset", "Headset", false, 16000, 1, transport::kBluetooth},
    };
    snapshot.defaultSourceName = "usb_mic";
    return snapshot;
}

// The monitor at index 0 is left out. The other three keep the server's order, and the nameless
// one is listed with empty fields.
TEST(InputDeviceSelection, ListsInputsInServerOrderWithoutMonitors) {
    EXPECT_THAT(deviceselection::inputDevices(makeSnapshot()),
                ElementsAre(InputDevice{1, "usb_mic", "USB Microphone"}, InputDevice{2, "", ""},
                            InputDevice{3, "headset", "Headset"}));
}

// Lookup matches names among inputs only, so an absent name or a monitor's name gives nullopt.
TEST(InputDeviceSelection, ADeviceWithoutUidIsNeverFoundByOne) {
    const auto snapshot = makeSnapshot();
    EXPECT_EQ(deviceselection::deviceIDForUID(snapshot, "headset"), 3u);
    EXPECT_EQ(deviceselection::deviceIDForUID(snapshot, "missing"), std::nullopt);
    // A monitor's name is no input's uid.
    EXPECT_EQ(deviceselection::deviceIDForUID(snapshot, "alsa_output.monitor"), std::nullopt);
}

// Default source name, optional preferred uid, and the id usableInputDeviceID should return;
// nullopt means no usable input.
struct ResolveCase {
    const char* name;
    QString defaultSource;
    std::optional<QString> preferred;
    std::optional<std::uint32_t> expected;
};

void PrintTo(const ResolveCase& param, std::ostream* os) {
    *os << param.name;
}

class ResolveInput : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveInput, PicksThePreferredOrTheDefaultUsableInput) {
    auto snapshot = makeSnapshot();
    snapshot.defaultSourceName = GetParam().defaultSource;
    EXPECT_EQ(deviceselection::usableInputDeviceID(snapshot, GetParam().preferred),
              GetParam().expected);
}

// A known preferred input beats the default. An unknown or monitor preference yields nothing
// rather than the default, and an empty preference counts as none. Without a preference, a default
// that is a monitor, absent or empty falls back to the first input, id 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveInput,
    ::testing::Values(ResolveCase{"NoPreferenceGivesTheDefault", "headset", std::nullopt, 3u},
                      ResolveCase{"EmptyPreferenceIsNoPreference", "headset", QString(""), 3u},
                      ResolveCase{"PreferredDeviceWins", "usb_mic", QString("headset"), 3u},
                      ResolveCase{"UnknownPreferredDeviceHasNoFallback", "usb_mic", QString("gone"),
                                  std::nullopt},
                      ResolveCase{"MonitorAsPreferredDeviceIsNotUsable", "usb_mic",
                                  QString("alsa_output.monitor"), std::nullopt},
                      ResolveCase{"MonitorAsDefaultFallsBackToTheFirstInput", "alsa_output.monitor",
                                  std::nullopt, 1u},
                      ResolveCase{"VanishedDefaultFallsBackToTheFirstInput", "unplugged",
                                  std::nullopt, 1u},
                      ResolveCase{"NoDefaultFallsBackToTheFirstInput", "", std::nullopt, 1u}),
    [](const auto& info) { return std::string(info.param.name); });

// With only a monitor there is no input: no default, no match for any preference, and the
// monitor's rate reads as 0.
TEST(InputDeviceSelection, ASystemWithoutInputsHasNothing) {
    SourceSnapshot snapshot;
    snapshot.sources = {{0, "speakers.monitor", "Monitor", true, 48000, 2, 0}};
    snapshot.defaultSourceName = "speakers.monitor";
    EXPECT_THAT(deviceselection::inputDevices(snapshot), IsEmpty());
    EXPECT_EQ(deviceselection::defaultUsable(snapshot), std::nullopt);
    EXPECT_EQ(deviceselection::usableInputDeviceID(snapshot, QString("x")), std::nullopt);
    EXPECT_EQ(deviceselection::sampleRate(snapshot, 0), 0.0);
}

// An empty name and uid print as unknown and an unknown transport prints as 0x0. An id not in the
// snapshot reads like a nameless source with rate 0. kInvalidIndex gets its own text, and
// 4294967295 is the largest uint32.
TEST(InputDeviceSelection, DiagnosticsLine) {
    const auto snapshot = makeSnapshot();
    EXPECT_EQ(deviceselection::diagnostics(snapshot, 1),
              R"("USB Microphone" uid=usb_mic transport=USB nominalRate=48000.0Hz id=1)");
    EXPECT_EQ(deviceselection::diagnostics(snapshot, 2),
              R"("unknown" uid=unknown transport=0x0 nominalRate=44100.0Hz id=2)");
    // A monitor is no usable input: its rate reads as 0.
    EXPECT_EQ(deviceselection::diagnostics(snapshot, 0),
              R"("Monitor of Speakers" uid=alsa_output.monitor transport=built-in )"
              R"(nominalRate=0.0Hz id=0)");
    EXPECT_EQ(deviceselection::diagnostics(snapshot, 9),
              R"("unknown" uid=unknown transport=0x0 nominalRate=0.0Hz id=9)");
    EXPECT_EQ(deviceselection::diagnostics(snapshot, deviceselection::kInvalidIndex),
              "invalid device (id=4294967295)");
}

// An event returns true only when it changes the known inputs or the default. A second sighting or
// removal of the same id, removing an id never seen, and naming the current default all return
// false.
TEST(DeviceChangeFilter, ReportsEachChangeOfTheInputListOnce) {
    DeviceChangeFilter filter;
    filter.reset({1}, {0}, "mic");

    // A change event that comes before the source's new event counts as its arrival.
    ASSERT_TRUE(filter.isUnknown(5));
    EXPECT_TRUE(filter.sourceSeen(5, false));
    EXPECT_FALSE(filter.isUnknown(5));
    EXPECT_FALSE(filter.sourceSeen(5, false));

    // Monitors come and go unreported.
    EXPECT_FALSE(filter.sourceSeen(6, true));
    // Though unreported, the monitor is recorded, so it no longer counts as unknown.
    EXPECT_FALSE(filter.isUnknown(6));
    EXPECT_FALSE(filter.sourceRemoved(6));

    // Input 5 is reported removed once; 42 was never seen, so removing it reports nothing.
    EXPECT_TRUE(filter.sourceRemoved(5));
    EXPECT_FALSE(filter.sourceRemoved(5));
    EXPECT_FALSE(filter.sourceRemoved(42));

    // mic matches the default passed to reset, so only the switch to headset is reported, and only
    // once.
    EXPECT_FALSE(filter.defaultSourceSeen("mic"));
    EXPECT_TRUE(filter.defaultSourceSeen("headset"));
    EXPECT_FALSE(filter.defaultSourceSeen("headset"));
}

// How long before now the capture started and stopped, each optional, and the decision expected.
struct GraceCase {
    const char* name;
    std::optional<std::chrono::milliseconds> startAgo;
    std::optional<std::chrono::milliseconds> stopAgo;
    ConfigChangeDecision::Kind kind;
};

void PrintTo(const GraceCase& param, std::ostream* os) {
    *os << param.name;
}

class ConfigChangeGrace : public ::testing::TestWithParam<GraceCase> {};

TEST_P(ConfigChangeGrace, IgnoresChangesWithinThreeSecondsOfAStartOrStop) {
    // Set an hour past the clock's zero, so subtracting any offset below still gives a time after
    // that zero.
    const auto now = std::chrono::steady_clock::time_point{} + 1h;
    const auto ago = [&](std::optional<std::chrono::milliseconds> delta) {
        return delta ? std::optional(now - *delta) : std::nullopt;
    };
    EXPECT_EQ(decideConfigChange(now, ago(GetParam().startAgo), ago(GetParam().stopAgo)).kind,
              GetParam().kind);
}

using Kind = ConfigChangeDecision::Kind;
// Suppression needs the start or stop to be strictly under 3 s old: 2900 ms and 2999 ms suppress,
// 3000 ms is stale. No start at all is stale. When both are recent, the start's suppression is
// reported, not the stop's.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigChangeGrace,
    ::testing::Values(GraceCase{"NeverStarted", std::nullopt, std::nullopt, Kind::stale},
                      GraceCase{"JustStarted", 2900ms, std::nullopt, Kind::suppressedAfterStart},
                      GraceCase{"StartedThreeSecondsAgo", 3000ms, std::nullopt, Kind::stale},
                      GraceCase{"JustStopped", 10s, 2999ms, Kind::suppressedAfterStop},
                      GraceCase{"StoppedThreeSecondsAgo", 10s, 3000ms, Kind::stale},
                      GraceCase{"StartWinsOverStop", 100ms, 200ms, Kind::suppressedAfterStart}),
    [](const auto& info) { return std::string(info.param.name); });

// ageSeconds is the time since the suppressing start: 1250 ms gives 1.25.
TEST(ConfigChangeGrace, ReportsTheAgeOfWhatSuppressedTheChange) {
    const auto now = std::chrono::steady_clock::time_point{} + 1h;
    EXPECT_DOUBLE_EQ(decideConfigChange(now, now - 1250ms, std::nullopt).ageSeconds, 1.25);
}

// The call returns true when the callable finishes. A std::exception makes it return false and
// fill in the description and type name, and a null out-pointer is accepted. A throw not derived
// from std::exception, here an int, propagates.
TEST(ExceptionBridge, TurnsStandardExceptionsIntoErrorsAndLetsOthersPass) {
    CaughtException caught;
    EXPECT_TRUE(performCatchingException([] {}, &caught));
    EXPECT_FALSE(performCatchingException([] { throw std::runtime_error("no tap"); }, &caught));
    EXPECT_EQ(caught.description, "no tap");
    EXPECT_EQ(caught.exceptionName, "std::runtime_error");
    EXPECT_FALSE(performCatchingException([] { throw std::runtime_error(""); }, nullptr));
    EXPECT_THROW(performCatchingException([] { throw 42; }, &caught), int);
}

} // namespace
