#include "common/SerialExecutor.h"

#include <QSemaphore>

namespace parlino {

SerialExecutor::SerialExecutor(const QString& name)
    : m_thread(std::make_unique<QThread>()) {
    m_thread->setObjectName(name);
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    m_thread->start();
}

SerialExecutor::~SerialExecutor() {
    m_thread->quit();
    m_thread->wait();
    // The thread has ended, so nothing can touch the context concurrently any more.
    delete m_context;
}

void SerialExecutor::flush() const {
    Q_ASSERT(!isCurrent());
    QSemaphore done;
    QMetaObject::invokeMethod(
        m_context, [&done] { done.release(); }, Qt::QueuedConnection);
    done.acquire();
}

} // namespace parlino
