#pragma once

#include <QUrl>

namespace parlino {

// Opens a link in the user's browser. Main thread.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl& url) = 0;
};

// The desktop's handler for the URL's scheme (QDesktopServices).
class DesktopUrlOpener final : public UrlOpener {
public:
    void open(const QUrl& url) override;
};

} // namespace parlino
