#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace vl {

// One running application per user and documents folder. The first start listens on a local socket in a
// folder only the user can reach (the runtime folder, or one made 700 in the state folder); without such a
// folder there is no socket and no hand-over (an empty socket path), never one in a shared folder. The first start listens; a later start hands its arguments to it and ends, and the first brings its window to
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
    // "<private folder>/vellmora-lumaret-<hash of the documents folder>.socket"; empty when no private
    // folder can be had (the application then runs without single-instance forwarding).
    static QString defaultSocketPath(const QString& documentsFolder);
    // $XDG_RUNTIME_DIR when it is the user's and 700, else "<state folder>/vellmora-lumaret/run" (made
    // 700); empty when neither is private.
    static QString privateSocketFolder();

Q_SIGNALS:
    // Another start asked for the window (its arguments, without the program name).
    void activated(const QStringList& arguments);

private:
    void onConnection();

    QString _socketPath;
    QLocalServer* _server = nullptr;
};

} // namespace vl
