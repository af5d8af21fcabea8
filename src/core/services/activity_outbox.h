#pragma once
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QLockFile>
#include <QMutex>
#include <QString>
#include <functional>
#include <memory>

namespace vl {

// Activity records that could not be sent (no network, a 5xx) wait here, in a
// file of the application's data folder, until the server takes them.
//
//   outbox.append(record);          // the record's JSON body, original timestamp inside
//   co_await outbox.flush();        // sends what waits, oldest first
//
// The file is a journal of lines, each ended by "\n":
//   "R <seq> <record JSON>"  a record waiting to be sent (the body exactly as it goes on the wire)
//   "D <seq>"                the record was accepted (or refused, or dropped): never send it again
// A record counts as written only once its whole line and newline are on disk (fsync), so a
// write cut short by a crash leaves at most a torn last line, which is ignored (console line).
// A record is marked done only after the server accepted or refused it, one mark per record,
// so an accepted record is never sent again. Nothing in the file authorises anything: the
// record bodies carry no token.
//
// Several processes may share the folder. Every change of the file happens under
// "activity_outbox.lock"; sending happens under "activity_outbox.send.lock", held by one
// process for a whole flush, so two running instances never send the same records. Both are
// QLockFiles: the lock of a process that died is taken over.
class ActivityOutbox {
public:
    static constexpr int kMaxRecords = 10000;

    struct Entry {
        qint64 seq = 0;
        QByteArray record;
    };

    // What the server made of one record.
    enum class Outcome {
        Accepted,    // 200/201: mark done
        Refused,     // another 4xx: the server will never take it; drop it (console line)
        Unavailable, // no answer, 5xx, or no session: keep it and stop for now
    };
    struct SendResult {
        Outcome outcome = Outcome::Unavailable;
        int status = 0;
        QString reason;
    };
    using Sender = std::function<QCoro::Task<SendResult>(QByteArray record)>;

    // Sends through ApiService unless setSender says otherwise.
    explicit ActivityOutbox(QString folder, int maxRecords = kMaxRecords);
    ~ActivityOutbox();

    // The application's outbox; null until main (or a test) installs one.
    static ActivityOutbox* instance();
    static void setInstance(ActivityOutbox* outbox);
    // The default folder: the application's data folder.
    static QString defaultFolder();

    QString filePath() const;
    void setSender(Sender sender) { _sender = std::move(sender); }

    // Blocking file work, safe from any thread; run it off the UI thread.
    // Appends one record (its JSON body without newlines); false when it could not be
    // written. When more than maxRecords wait, the oldest are dropped with a console line.
    bool append(const QByteArray& record);
    // The records waiting, oldest first (file order).
    QList<Entry> pending() const;
    // Marks the record done; false when the mark could not be written.
    bool markDone(qint64 seq);
    // Rewrites the file with only the records still waiting (atomic rename).
    bool compact();

    // Sends every waiting record, oldest first, until one cannot be sent. Does nothing
    // while another flush runs (in this process: it runs again once that one ends; in
    // another process: that process sends them). Never throws.
    QCoro::Task<> flush();
    bool isFlushing() const { return _flushing; }

private:
    struct Journal {
        QList<Entry> waiting;
        qint64 maxSeq = 0;
        int doneMarks = 0;
    };
    Journal readJournal(bool reportTorn) const;
    bool writeLines(const QByteArray& lines);
    bool rewrite(const QList<Entry>& waiting);

    QString _folder;
    int _maxRecords;
    Sender _sender;
    mutable QMutex _mutex;
    std::unique_ptr<QLockFile> _sendLock;
    bool _flushing = false;
    bool _again = false;
};

} // namespace vl
