// The service on the session bus: object /Kilnet with interface org.kvdtools.IInvCom. Each
// client connection (its unique bus name) has its own CKilnet, created on its first call and
// released when the client leaves the bus. Exchanges run on a pool of threads, so different
// drives run in parallel while the table keeps one drive's exchanges apart.
#pragma once

#include "KilnetHost.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QThreadPool>

class QDBusServiceWatcher;

namespace kilnet {

class DBusService : public QDBusVirtualObject {
    Q_OBJECT
public:
    DBusService(KilnetHost& host, QDBusConnection connection, QObject* parent = nullptr);
    ~DBusService() override;

    // Registers the object and takes the bus name; false with `error` set when either fails.
    bool start(QString* error);
    // Gives the bus name back and waits for the calls still running.
    void finish();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    // The interface description that introspection hands out.
    static QString interfaceXml();

private:
    void watch(const QString& client);

    KilnetHost& host_;
    QDBusConnection connection_;
    QDBusServiceWatcher* watcher_ = nullptr;
    QThreadPool pool_;
};

} // namespace kilnet
