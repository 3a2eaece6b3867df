#pragma once
// What the people in the chaos run did, as they meant it, and from it and the
// server's records what each installation must show: the server says which
// messages exist, in which order, with which reactions; the ledger says what
// each one reads (texts and their edits, media addresses) and what each
// device removed.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "chaos_rows.h"
#include "util/json.h"

namespace cv::chaos {

// A message as the server holds it.
struct ServerMessage {
    QString id;
    QString sender;       // identity id (private chat) or account uuid (Safespace)
    QString senderDevice; // the device that sent it
    QString type;
    qint64 timestampMs = 0;
    bool deleted = false;
    bool edited = false;
    Json form; // with its reactors
};

// Who reads: the key the server names its sender by, and the installation.
struct Reader {
    QString senderKey;
    QString installation;
    QStringList siblings;   // the account's other installations
    bool ownStatus = false; // own messages carry a send status (the private chat)
};

class Ledger {
public:
    void sent(const QString &deviceId, const QString &type, const QString &body);
    void edited(const QString &messageId, const QString &text) { _lastEdit.insert(messageId, text); }
    void deletedForAll(const QString &messageId) { _deleted.insert(messageId); }
    void removedOn(const QString &installation, const QString &messageId) { _removed[installation].insert(messageId); }
    int sendCount() const { return _sendCount; }

    // What `reader` must show. `problems` gets a line for every way the
    // server's records and the ledger disagree (a send, edit or deletion
    // that never reached the server, or reached it twice).
    Expected expectedFor(const QList<ServerMessage> &server, const Reader &reader, QStringList *problems) const;

private:
    struct Send {
        QString type;
        QString body;
    };
    QHash<QString, QList<Send>> _sends; // by device id, in the order handed over
    QHash<QString, QString> _lastEdit;  // by message id
    QSet<QString> _deleted;
    QHash<QString, QSet<QString>> _removed; // by installation
    int _sendCount = 0;
};

} // namespace cv::chaos
