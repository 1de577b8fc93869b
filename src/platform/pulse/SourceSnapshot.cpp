/*
 * Reads the sound server's default source and its list of sources over the shared engine's
 * connection, holding one engine Lock for the whole exchange. The two queries run one after the
 * other, each awaited before the next starts, and their callbacks fill a local SourceSnapshot. The
 * snapshot can live on the stack because awaitOperation cancels an unfinished operation, so no
 * callback writes to it after return. Each source's info is turned into a SourceRecord whose
 * transport is worked out from device properties.
 */
#include "platform/pulse/SourceSnapshot.h"

#include "audio/DeviceDiagnostics.h"
#include "platform/pulse/SharedAudioEngine.h"

#include <pulse/introspect.h>
#include <pulse/proplist.h>

namespace parlino::pulse {
namespace {

// Gives an empty string both when the property list is null and when the key is missing.
QString property(const pa_proplist* properties, const char* key) {
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

SourceRecord toRecord(const pa_source_info& info) {
    SourceRecord record;
    record.index = info.index;
    record.name = info.name ? QString::fromUtf8(info.name) : QString();
    record.description = info.description ? QString::fromUtf8(info.description) : QString();
    // A monitor source carries the index of the sink it monitors; any other source has
    // PA_INVALID_INDEX there.
    record.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
    record.sampleRate = info.sample_spec.rate;
    record.channels = info.sample_spec.channels;
    // The Bluetooth profile comes from bluetooth.protocol, and from api.bluez5.profile only when
    // the first is missing or empty.
    QString profile = property(info.proplist, "bluetooth.protocol");
    if (profile.isEmpty())
        profile = property(info.proplist, "api.bluez5.profile");
    record.transport = transport::fromSourceProperties({
        property(info.proplist, PA_PROP_DEVICE_BUS),
        property(info.proplist, PA_PROP_DEVICE_API),
        property(info.proplist, PA_PROP_DEVICE_FORM_FACTOR),
        profile,
    });
    return record;
}

} // namespace

std::optional<SourceSnapshot> fetchSourceSnapshot() {
    auto& engine = SharedAudioEngine::engine();
    SharedAudioEngine::Lock lock(engine);
    pa_context* context = engine.connectedContext(lock);
    if (!context)
        return std::nullopt;
    SourceSnapshot snapshot;
    pa_operation* server = pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* userdata) {
            // A server with no default source leaves defaultSourceName empty.
            if (info && info->default_source_name) {
                static_cast<SourceSnapshot*>(userdata)->defaultSourceName =
                    QString::fromUtf8(info->default_source_name);
            }
        },
        &snapshot);
    // A failure of either query, a timeout or a lost connection included, yields nullopt rather
    // than a partial snapshot.
    if (!engine.awaitOperation(lock, server))
        return std::nullopt;
    pa_operation* listing = pa_context_get_source_info_list(
        context,
        [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            // The list callback runs once per source, then once more with eol set and no info;
            // only the per-source calls add a record.
            if (eol == 0 && info)
                static_cast<SourceSnapshot*>(userdata)->sources.push_back(toRecord(*info));
        },
        &snapshot);
    if (!engine.awaitOperation(lock, listing))
        return std::nullopt;
    return snapshot;
}

} // namespace parlino::pulse
