#pragma once
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMutex>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace vl {

// Activity records that could not be sent (no network, a server that cannot
// serve now) wait here, in a file of the application's data folder, until the
// server takes them.
//
//   outbox.append({body, key, account});  // the record's JSON body (original timestamp inside),
//                                         // its identity (UUID) and the account that made it
//   co_await outbox.flush();              // sends what waits, oldest first
//
// The file is a journal of lines, each ended by "\n":
//   "A <seq> <made ms> <key> <account or -> <record JSON>"  a record waiting to be sent (the body
//                            exactly as it goes on the wire)
//   "R <seq> <record JSON>"  the same, written by earlier versions (no account; its identity is
//                            derived from the line, so it stays the same on every attempt)
//   "D <seq>"                the record was accepted (or refused, or dropped): never send it again
// A record counts as written only once its whole line and newline are on disk (fsync), so a
// write cut short by a crash leaves at most a torn last line, which is ignored (console line).
// A record is marked done only after the server accepted or refused it, one mark per record.
// Each record carries its identity to the server ("Idempotency-Key"), so a record whose
// answer was lost and that goes again is stored once. Nothing in the file authorises
// anything: the records carry no token, and the account is a digest of the e-mail.
//
// Records belong to the account that made them and are sent only while that account is
// signed in; the others wait for it (dropped after kMaxAge, or beyond the bound).
//
// Several processes may share the folder. Every change of the file happens under
// "activity_outbox.lock"; sending happens under "activity_outbox.send.lock", held by one
// process for one flush, so two running instances never send the same records. Both are
// kernel locks on the open file (flock): they end with their holder, however it ends, so an
// empty or half-written lock file left by a killed process never keeps anyone out.
class ActivityOutbox {
public:
    static constexpr int kMaxRecords = 10000;
    static constexpr std::chrono::hours kMaxAge{24 * 30};
    // Waits after a flush that had to stop: the first, doubling up to the longest.
    static constexpr std::chrono::milliseconds kFirstBackoff{30000};
    static constexpr std::chrono::milliseconds kLongestBackoff{15 * 60000};

    struct Record {
        QByteArray body;
        QString key;     // identity sent as "Idempotency-Key"; made on append when empty
        QString account; // accountKey of the account that made it; "" when not known
    };
    struct Entry {
        qint64 seq = 0;
        QByteArray record;
        QString key;
        QString account;
        qint64 madeMs = 0; // 0: not known (a line of an earlier version)
    };

    // What the server made of one record.
    enum class Outcome {
        Accepted,    // 2xx: mark done
        Refused,     // an answer that judges the record itself: drop it (console line)
        Unavailable, // no answer, no session, or the server cannot take it now: keep it and stop
    };
    struct SendResult {
        Outcome outcome = Outcome::Unavailable;
        int status = 0;
        QString reason;
        std::optional<std::chrono::seconds> retryAfter;
    };
    using Sender = std::function<QCoro::Task<SendResult>(QByteArray record, QString key)>;
    // The account signed in now ("" when not known).
    using AccountSource = std::function<QCoro::Task<QString>()>;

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
    void setAccountSource(AccountSource source) { _account = std::move(source); }
    void setBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    // The wait before the next automatic attempt (0: none planned).
    std::chrono::milliseconds plannedRetry() const { return _plannedRetry; }

    // Blocking file work, safe from any thread; run it off the UI thread.
    // Appends one record (its JSON body without newlines); false when it could not be
    // written. When more than maxRecords wait, the oldest are dropped with a console line.
    bool append(const Record& record);
    bool append(const QByteArray& body) { return append(Record{body, {}, {}}); }
    // The records waiting, oldest first (file order).
    QList<Entry> pending() const;
    // Marks the record done; false when the mark could not be written.
    bool markDone(qint64 seq);
    // Rewrites the file with only the records still waiting (atomic rename).
    bool compact();

    // Sends the signed-in account's waiting records, oldest first, until one cannot be
    // sent; then plans the next attempt (Retry-After, else the back-off). Does nothing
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
    void planRetry(std::optional<std::chrono::seconds> retryAfter);

    QString _folder;
    int _maxRecords;
    Sender _sender;
    AccountSource _account;
    mutable QMutex _mutex;
    int _sendLock = -1;
    bool _flushing = false;
    bool _again = false;
    std::chrono::milliseconds _firstBackoff = kFirstBackoff;
    std::chrono::milliseconds _longestBackoff = kLongestBackoff;
    std::chrono::milliseconds _backoff{0};
    std::chrono::milliseconds _plannedRetry{0};
    std::unique_ptr<QTimer> _retryTimer;
};

} // namespace vl
