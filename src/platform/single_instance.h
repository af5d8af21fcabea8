#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace vl {

// One running application per user and documents folder. The first start listens on a local socket in the
// user's runtime folder; a later start hands its arguments to it and ends, and the first brings its window to
// the front. A socket left behind by a crash answers nobody: it is removed and the start goes on.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Primary,    // this process is the running instance now
        HandedOver, // the running instance took the arguments
        Unanswered, // an instance holds the socket but did not answer in time
    };

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands `arguments` to the one already running.
    Outcome start(const QStringList& arguments, int timeoutMs = 5000);

    QString socketPath() const { return _socketPath; }
    // "<runtime folder>/vellmora-lumaret-<hash of the documents folder>.socket"
    static QString defaultSocketPath(const QString& documentsFolder);

Q_SIGNALS:
    // Another start asked for the window (its arguments, without the program name).
    void activated(const QStringList& arguments);

private:
    void onConnection();

    QString _socketPath;
    QLocalServer* _server = nullptr;
};

} // namespace vl
