#pragma once

#include <QString>
#include <QStringList>

namespace parlino {

// The text of a recognition: the segments' texts, each trimmed, the empty ones left out, joined
// with single spaces.
QString joinSegmentTexts(const QStringList& segments);

} // namespace parlino
