#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace parlino {

// Whether the user asked the desktop to do without animations, as the desktops keep it.
struct DesktopAnimationSettings {
    // GTK's enable-animations as the display's XSETTINGS manager publishes it
    // (Gtk/EnableAnimations): GNOME's "Animations" switch, which KDE also passes on to GTK
    // applications; 0 turns animations off. Nothing when no manager publishes it.
    std::optional<std::int32_t> gtkEnableAnimations;
    // KDE's AnimationDurationFactor (the "Animation speed" slider): animations last this many
    // times their length; 0 is "Instant", no animations. Nothing when it is not set.
    std::optional<double> kdeAnimationDurationFactor;
};

// Either desktop saying "no animations" reduces motion; a setting that is missing, or a factor
// that is negative or not finite (no desktop writes one), leaves animations on.
bool reducesMotion(const DesktopAnimationSettings& settings);

// AnimationDurationFactor in the [KDE] group of a kdeglobals file's text (KDE's configuration
// format: groups in brackets, "Key=Value" lines, '#' comments, "[$i]"-style flags after a group
// or a key, localised keys as "Key[de]"). The last entry wins, as in KDE; nothing when there is
// none or the last one is not a number.
std::optional<double> kdeAnimationDurationFactor(QByteArrayView kdeglobals);

// The user's kdeglobals: $XDG_CONFIG_HOME/kdeglobals (default ~/.config/kdeglobals).
QString userKdeGlobalsPath();

// kdeAnimationDurationFactor of the file at `path`, read anew at each call (so that the user's
// change shows at the next call). Nothing when the file is missing, unreadable or larger than
// 1 MiB. Blocking: reads a small file. Any thread.
std::optional<double> readKdeAnimationDurationFactor(const QString& path);

} // namespace parlino
