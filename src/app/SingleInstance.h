#pragma once

#include "common/ApplicationId.h"

#include <QDBusConnection>
#include <QObject>

#include <chrono>

namespace parlino {

// One Parlino per session: the running instance owns a well-known name on the session bus and
// answers its Reopen method; a later launch that finds the name taken calls Reopen on the owner
// and ends. The bus decides between launches that start at the same moment, so exactly one of
// them keeps running. Main thread.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.parlinoapp.Parlino")

public:
    // The application id; the interface keeps its name in the class info above.
    static constexpr const char* kServiceName = applicationId;
    static constexpr char kObjectPath[] = "/com/parlinoapp/Parlino";
    static constexpr char kInterface[] = "com.parlinoapp.Parlino";

    enum class Claim {
        first,     // this launch owns the name and answers Reopen
        duplicate, // another instance runs and was asked to reopen: end this launch
        unchecked, // no session bus: nothing can be checked, run anyway
    };

    explicit SingleInstance(QDBusConnection bus = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Asks the bus for the name without queueing. Blocks on the bus, each call bounded by
    // `callTimeout`.
    Claim claim(std::chrono::milliseconds callTimeout = std::chrono::seconds(5));

public Q_SLOTS:
    // The D-Bus method a later launch calls.
    Q_SCRIPTABLE void Reopen();

Q_SIGNALS:
    // Another launch asked this instance to show itself.
    void reopenRequested();

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};

} // namespace parlino
