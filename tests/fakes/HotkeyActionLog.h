#pragma once

#include "control/GlobalShortcut.h"

#include <string>
#include <vector>

namespace parlino::testing {

// Shortcut callbacks standing in for the controller's: each logs its action ("start", "stop",
// "cancel", "skip", "stop typing") and keeps the shortcut's flags as the controller would.
inline GlobalShortcut::Callbacks loggingCallbacks(GlobalShortcut& shortcut,
                                                  std::vector<std::string>& log) {
    return {
        .onRecordStart =
            [&] {
                log.emplace_back("start");
                shortcut.setRecording(true);
            },
        .onRecordStop =
            [&] {
                log.emplace_back("stop");
                shortcut.setRecording(false);
            },
        .onCancel =
            [&] {
                log.emplace_back("cancel");
                shortcut.setRecording(false);
            },
        .onSkipProcessing =
            [&] {
                log.emplace_back("skip");
                shortcut.setProcessing(false);
            },
        .onStopTyping =
            [&] {
                log.emplace_back("stop typing");
                shortcut.setTyping(false);
            },
    };
}

} // namespace parlino::testing
