#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>

namespace parlino {

// The brand values for QML, as the singleton `Brand` of the module "Parlino".
class BrandValues final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor sky READ sky CONSTANT)
    Q_PROPERTY(QColor mint READ mint CONSTANT)
    Q_PROPERTY(QColor coral READ coral CONSTANT)
    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)
    Q_PROPERTY(QUrl supportURL READ supportURL CONSTANT)

public:
    using QObject::QObject;

    QColor ink() const;
    QColor sky() const;
    QColor mint() const;
    QColor coral() const;
    QString versionLabel() const;
    QUrl supportURL() const;
};

} // namespace parlino
