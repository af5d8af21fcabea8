#pragma once
#include "core/library/library_filter.h"
#include "core/models/document.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTimer;

namespace vl {

class DocumentCard;
class DocumentGrid;
class HeaderBar;
class LibraryToolbar;
class ThumbnailCache;
struct DocumentCardModel;

// Shown after a logout whose token the system's keyring refused to remove.
inline constexpr const char* kSignInNotRemovedMessage =
    QT_TRANSLATE_NOOP("vl::DocumentListPage",
                      "Your sign-in could not be removed from the system's keyring. It will be removed the next time "
                      "you start the application.");

// The library: the signed-in user's documents as a grid of cards, each with
// one action (download, update or open). Route "/documentList".
class DocumentListPage : public QWidget {
    Q_OBJECT
public:
    // The library state; the screen redraws from it after every change.
    struct State {
        QList<Document> _documents; // sorted by title
        QHash<QString, bool> _downloaded; // a missing entry reads as false
        QHash<QString, bool> _updateAvailable;
        QHash<QString, bool> _downloading;
        bool _isLoading = true;
        std::optional<QString> _error;
        // Bytes received / expected of each running download (-1: unknown length).
        QHash<QString, std::pair<qint64, qint64>> _progress;
        // Without the server: the list comes from the last one received, and each
        // document on this computer opens the file found for it.
        bool _offline = false;
        QHash<QString, QString> _localFile;
    };

    // Automatic retries while offline: the first after `first`, each later one
    // waits twice as long, up to `longest`. Tests shorten them.
    static void setAutoRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    static constexpr std::chrono::milliseconds kFirstAutoRetry{60000};
    static constexpr std::chrono::milliseconds kLongestAutoRetry{15 * 60000};

    // `arguments` may be a map with "offline" true: the library without the server.
    explicit DocumentListPage(const QVariant& arguments = {}, QWidget* parent = nullptr);
    ~DocumentListPage() override;

    const State& state() const { return _state; }
    DocumentGrid* grid() const { return _grid; }
    // "loading", "error", "empty" or "grid".
    QString bodyState() const;
    // What a card for the document shows, from the state.
    DocumentCardModel cardModel(const Document& document) const;

    // Runs a library scan; resolves when it has ended (tests await it, the
    // screen does not).
    QCoro::Task<> _loadDocuments();
    // Downloads (or updates) the document; resolves when it has ended.
    QCoro::Task<> _handleDownload(Document document);
    void _openDocument(const Document& document);
    QCoro::Task<> _logout();
    // Offline: renews the session as at start; on success the library goes online.
    QCoro::Task<> _retryOnline(bool askedByUser = true);
    bool isOffline() const { return _state._offline; }
    // Text of the offline bar (empty when online).
    QString offlineBarText() const;

    static QString displayTitle(const Document& document);

    // What the grid shows: indices into `_documents`, searched, filtered and
    // sorted as chosen above the grid.
    const std::vector<int>& view() const { return _view; }
    // The query the view shows (the toolbar's may be newer while a search runs).
    const LibraryQuery& viewQuery() const { return _viewQuery; }
    LibraryToolbar* toolbar() const { return _toolbar; }
    // The card of the document while it is in view, else nullptr.
    DocumentCard* cardFor(const QString& id) const;
    // The search or a filter hides every document: "No patterns match" shows.
    bool showsNoMatch() const;
    // When each document was last opened here (ms since the epoch).
    const QHash<QString, qint64>& openedAt() const { return _openedAt; }

Q_SIGNALS:
    // The grid shows a new view (after a search, filter, sort or list change).
    void viewChanged();

private:
    void redraw();
    void onCardAction(const QString& id);
    void bindCard(DocumentCard* card, int index);
    QCoro::Task<> _loadOffline();
    // The list cannot be fetched for lack of an answer and one is kept: offline from here.
    void _goOffline();
    // Shows the list; `index` is where each id sits in it, `libraryIndex` its
    // prepared search and orders, `view` what the query showed (all made on a worker).
    void _publish(QList<Document> documents, QHash<QString, int> index, std::shared_ptr<const LibraryIndex> libraryIndex,
                  std::vector<int> view, LibraryQuery viewQuery);
    // Searches and sorts again on a worker; only the newest query's result stays.
    QCoro::Task<> _refilter(bool fromTop);
    void _applyView(std::vector<int> view, const LibraryQuery& query, bool fromTop);
    void _queryChanged();
    void _rememberOpened(const QString& id);
    QCoro::Task<> _saveOpened();
    void _scheduleAutoRetry();

    State _state;
    HeaderBar* _header;
    QToolButton* _refresh;
    QToolButton* _logoutButton;
    QStackedWidget* _body;
    QWidget* _loadingView;
    QWidget* _errorView;
    QLabel* _errorText;
    QPushButton* _retry;
    QWidget* _emptyView;
    DocumentGrid* _grid;
    ThumbnailCache* _thumbnails;
    QHash<QString, int> _indexById;
    LibraryToolbar* _toolbar;
    QWidget* _noMatchView;
    std::shared_ptr<const LibraryIndex> _libraryIndex;
    std::vector<int> _view;
    LibraryQuery _viewQuery;
    int _listGeneration = 0; // counts published lists: a view of an older list is dropped
    bool _filtering = false;
    bool _filterAgain = false;
    bool _filterFromTop = false;
    QHash<QString, qint64> _openedAt;
    bool _savingOpened = false;
    bool _openedDirty = false;
    int _loadGeneration = 0; // only the newest load may change the state
    QWidget* _offlineBar;
    QLabel* _offlineText;
    QPushButton* _offlineRetry;
    QTimer* _autoRetry;
    std::chrono::milliseconds _nextAutoRetry{0};
    bool _retrying = false;
};

} // namespace vl
