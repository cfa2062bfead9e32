#pragma once

#include "platform/db/DbError.h"
#include "platform/db/Field.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QSqlDriver;
class QSqlQuery;
class QSqlRecord;
class Currency;
class DataSetBackend;
struct DataSetTableWrites;
namespace Db {
class Connection;
}

// A failure of a data-set operation (the database refused, an unknown field, a bad filter, a
// read-only set). The message is for the user; the set keeps its state and values.
class DataSetError : public DbError
{
public:
    using DbError::DbError;
};

// Thrown by DataSet::abort() inside an event handler: the operation stops silently.
class DataSetAbort
{
};

// Where a record was: valid for one opening of its set; survives filters, sorts, requeries and
// deletions of other rows.
struct Bookmark {
    quint64 generation = 0;
    QVariant key;
    // Where the row stood when the bookmark was taken: tried first, so that going back to
    // many bookmarks of a long set does not search the set for each. Not part of equality.
    int row = -1;
    bool isNull() const { return generation == 0; }
    friend bool operator==(const Bookmark &a, const Bookmark &b)
    {
        return a.generation == b.generation && a.key == b.key;
    }
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

// Options of Locate.
enum LocateOption { LocateCaseInsensitive = 0x1, LocatePartialKey = 0x2 };
using LocateOptions = int;

enum class FooterKind { Sum, Average, Count };

// Rows of a query with a current record. Writes go to the base table of the statement, one row
// per post, with values bound; nothing commits by itself, so a caller's transaction holds.
//
// No statement stays open between calls, since an open one would hold the library's read
// snapshot (stale rows for this program, refused saves for every other). A library table's
// rows are read page by page as they are asked for, each page a statement of its own: in row
// id order when the set has no order (its last row id taken at open, so rows added later by
// others wait for a requery; its rows counted when first asked), else by the row ids read at
// open in the set's order. A row asked for nearer the end than the rows read so far is read
// back from the end, the rows between staying unread. A server's set of one table with its whole
// key among its columns is read the same way where its back end pages by key: in the order of
// its sort and then its key, each page the rows after the last one read, the rows from the end
// the rows before the first one read there; rows a table with one whole-number key gains after
// the open (its largest key then) wait for a requery. Other sets read all their rows when they
// open. A large set's count and footers are asked of a connection of its own in another thread.
// The footers come from the rows held once every row is read, else from the database. What
// differs between database kinds is asked of the connection's dialect and of the set's back
// end for that kind.
class DataSet : public QObject
{
    Q_OBJECT
public:
    using Event = std::function<void(DataSet &)>;

    explicit DataSet(QObject *parent = nullptr);
    // The connection must outlive the set.
    explicit DataSet(Db::Connection &connection, QObject *parent = nullptr);
    ~DataSet() override;

    // The set keeps the connection, never a copy of its Qt handle: a connection closed or
    // opened again elsewhere is not held open by sets that still exist.
    void setDatabase(Db::Connection &connection);
    QSqlDatabase database() const;
    Db::Connection *connection() const { return m_conn; }

    // The statement, with ":name" parameters. Changing it keeps the filter and the sort.
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }
    void setTableName(const QString &table);   // "select * from <table>"
    void setParam(const QString &name, const QVariant &value);
    QVariantMap params() const { return m_params; }
    void clearParams() { m_params.clear(); }

    // A set marked read-only refuses edits; joins, aggregates and sets without a base table are
    // read-only by themselves.
    void setReadOnly(bool readOnly) { m_markedReadOnly = readOnly; }
    bool isReadOnly() const;
    QString baseTable() const { return m_table; }

    void open();
    void close();
    // Re-reads the rows, keeping the current record when it still exists.
    void requery();
    bool active() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }
    bool isEditing() const
    {
        return m_state == DataSetState::Edit || m_state == DataSetState::Insert;
    }
    bool modified() const { return m_modified; }
    // A bound control holds typed text not yet written: moving off posts instead of cancels.
    void markModified()
    {
        if (isEditing())
            m_modified = true;
    }

    // Fields
    int fieldCount() const { return int(m_fields.size()); }
    Field *field(int index) const;
    Field *findField(const QString &name) const;             // no case; the first of equal names
    Field *fieldByName(const QString &name) const;           // throws DataSetError when missing
    int fieldIndex(const QString &name) const;               // -1 when missing
    QStringList fieldNames() const;
    // A calculated field, added while the set is closed (or open: it is appended).
    Field *addCalcField(const QString &name, FieldKind kind, CalcHandler handler);
    // Forgets a calculated field (open or closed); false when there was none of that name.
    bool removeCalcField(const QString &name);
    // A field whose shown text is computed from its row (a numbering or formula column over a
    // stored one). Kept by name across openings; an empty handler removes it. Grids, exports
    // and prints show the handler's text; values stay as stored.
    using TextHandler = std::function<QString(const RowView &row)>;
    void setTextHandler(const QString &fieldName, TextHandler handler);
    void clearTextHandlers() { m_textHandlers.clear(); }
    bool hasTextHandler(const QString &fieldName) const;

    // Navigation
    bool first();
    bool prior();
    bool next();
    bool last();
    int moveBy(int distance);
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty() const;
    int recNo() const;                      // 1-based; 0 when empty
    bool setRecNo(int recNo);
    int recordCount() const;                // rows as filtered (from the database while lazy)

    // Editing
    bool append();
    bool insert();
    bool edit();
    bool post();
    bool cancel();
    bool deleteRecord();
    // Deletes every row the set read (as filtered) in one transaction, each only while it
    // still holds every value the set read, and reads the set again; rows added by others
    // since stay, and no row's delete events run. A pending edit is posted or cancelled
    // first, as a move would. Answers the rows deleted. Throws DataSetError, nothing deleted,
    // when Checks.BeforeWriteRows refuses, a row was changed or deleted by another user since
    // or the database refuses.
    int deleteAll();
    // Throws DataSetAbort: for event handlers that refuse.
    [[noreturn]] static void abort();

    // For a command that sets columns of every row from other columns of the same row while
    // nothing watches the rows go by: reads the rows of the set as filtered as they are stored
    // now, hands `compute` the values of the `from` fields as those fields give them, and
    // writes what it answers for the `to` fields (an invalid value leaves one as it is) where
    // that differs from what is stored, many rows a statement where the kind allows it; then
    // reads the set again, its current record kept. Answers false, having done nothing, when
    // the set cannot be written this way: a field missing or not stored, no row id or key to
    // name a row by, an edit pending, a row event the set runs when it moves or after a post,
    // a bound control. Throws DataSetError, nothing written, when Checks.BeforeWriteRows
    // refuses, and when a write fails or a row is gone; the caller's transaction then undoes
    // what was written (the set's rows are left as they were read).
    using RowRewrite = std::function<void(const QVariantList &from, QVariantList &to)>;
    bool rewriteRows(const QStringList &from, const QStringList &to, const RowRewrite &compute);
    // The same for a column whose new value SQL computes: one update of the rows of the base
    // table that the set's statement and filter select as stored now and that meet `where`,
    // `field`'s column set to `value`; both are SQL over the base table with "%1" for the
    // column, naming the parameters of `binds` (":name"). Where a row of the table that meets
    // `where`, the set's or not, also meets `unless`, nothing is written. Then reads the set
    // again, on its first record. Answers the rows updated, -1 having done nothing where
    // rewriteRows would not run or a row meets `unless`. Throws DataSetError when the checks
    // refuse (nothing written) or a write fails.
    int updateRows(const QString &field, const QString &value, const QString &where,
                   const QString &unless, const QVariantMap &binds);

    // Events; an Abort from a Before event or OnNewRecord silently stops the operation.
    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeInsert, OnNewRecord, AfterInsert;
    Event BeforeEdit, AfterEdit;
    Event BeforePost, AfterPost;
    Event BeforeCancel, AfterCancel;
    Event BeforeDelete, AfterDelete;
    Event BeforeScroll, AfterScroll;
    // Runs a post's write of the row (the function it is given) inside work of the owner, so
    // that the owner's own statements and the row share one transaction. Empty: a plain write.
    std::function<void(const std::function<void()> &write)> WriteHook;
    // What the owner of the rows allows, asked before the events of the same name and kept
    // whatever those events are set to later (a window assigns its own handlers after the set
    // was made). A check refuses with DataSet::abort() after saying why, or by throwing
    // DataSetError. BeforeWriteRows is asked before a command writes rows past their events
    // (rewriteRows, updateRows, deleteAll) with the fields it writes, none for a delete; it
    // refuses by throwing DataSetError with the reason, and nothing is written.
    struct WriteChecks {
        Event BeforeInsert, OnNewRecord, BeforeEdit, BeforePost, BeforeDelete;
        std::function<void(DataSet &, const QStringList &fields)> BeforeWriteRows;
    };
    WriteChecks Checks;

    // Controls: notices are held back while disabled; one refresh follows the last enable.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    // Bound controls write their pending text through these before a post; a hook answering
    // false stops the post (the control said why).
    int addUpdateRecordHook(std::function<bool()> hook);
    void removeUpdateRecordHook(int id);
    bool hasUpdateRecordHooks() const { return !m_hooks.isEmpty(); }

    // Bookmarks
    Bookmark bookmark() const;
    Bookmark bookmarkAt(int row) const;
    bool bookmarkValid(const Bookmark &bm) const;
    // Moves to the record; throws DataSetError for a bookmark of an earlier opening or of a
    // deleted record.
    void gotoBookmark(const Bookmark &bm);
    int rowOfBookmark(const Bookmark &bm) const;   // -1 when not found

    // Filter, sort, locate
    QString Filter() const { return m_filter; }
    void setFilter(const QString &filter);
    bool Filtered() const { return m_filtered; }
    void setFiltered(bool filtered);
    QString Sort() const { return m_sort; }
    void setSort(const QString &sort);
    bool Locate(const QString &keyFields, const QVariant &values, LocateOptions options = 0);

    // Row access without moving (grids, exports, footers). Rows are 0-based.
    QVariant cellValue(int row, int fieldIndex) const;
    QString cellText(int row, int fieldIndex) const;
    int currentRow() const { return m_cur; }
    int fetchedRows() const { return int(m_rows.size()); }
    bool allFetched() const { return m_allFetched; }
    // Whether recordCount() is known without a statement: a table read in row id order is
    // counted when first asked, so that a grid can show its first page before the count.
    bool countKnown() const;
    // Counts a large set still uncounted on a read-only connection of its own in another
    // thread, so that the caller's thread goes on serving input meanwhile. `done` runs on the
    // set's thread once the count is in (unless `context` is gone by then). False when the
    // count was not started there: nothing to count, a small library set, a server set read
    // whole, or a connection inside a transaction (rows another connection would not see);
    // recordCount() then counts at once as before.
    bool countInBackground(QObject *context, std::function<void()> done);
    void fetchAll();
    // Hands every row, as filtered and sorted, to `visit` by its row number, in order, until
    // visit answers false (the answer is then false). Rows not read yet are read a page at a
    // time and let go after their page: going through a large set (an export) holds a page
    // more than the set held, and leaves it holding what it held. While a page is handed
    // over, its rows are rows of the set like any other; visit may read the set (values,
    // texts, a grid's cells) and take events, but not move or change it.
    bool forEachRow(const std::function<bool(int row)> &visit) const;

    // Footers over every row as filtered: sum and average of the non-null values (money
    // exactly), count of all rows.
    QVariant aggregate(int fieldIndex, FooterKind kind) const;
    QString aggregateText(int fieldIndex, FooterKind kind) const;
    // The texts of several footers, as aggregateText() gives each, the sums and averages the
    // database answers taken by one statement; a footer the database could not answer is
    // empty.
    QStringList aggregateTexts(const QList<QPair<int, FooterKind>> &wanted) const;
    // The same texts asked of the counting connection in another thread (behind a count under
    // way), so that the caller's thread goes on serving input: `done` gets them on the set's
    // thread unless `context` is gone by then. A later ask, a re-read or a close drops an
    // answer not landed yet. False where the set would not count there (see
    // countInBackground()) and where no statement is needed: aggregateTexts() answers then.
    bool aggregateTextsInBackground(const QList<QPair<int, FooterKind>> &wanted,
                                    QObject *context,
                                    std::function<void(const QStringList &)> done);

    // A value of the field as a post binds it for the base table (bulk writers that insert
    // past the set bind the same).
    QVariant toStorage(int fieldIndex, const QVariant &v) const;

    // Internal use by Field.
    QVariant currentValue(int fieldIndex) const;
    void setCurrentValue(int fieldIndex, const QVariant &value);

Q_SIGNALS:
    void dataSetChanged();              // rows or layout changed: re-read everything
    void recordChanged(int row);        // values of one row changed
    void rowInserted(int row);
    void rowRemoved(int row);
    void scrolled(int row);             // the current record moved
    void stateChanged(DataSetState state);
    void dataChanged();                 // a post or delete reached the database (footers)
    void fieldsChanged();               // the fields were rebuilt (open, close)

private:
    // A row's stored values, one per data column: cells of a block the set owns. Rows come a
    // page at a time, and one allocation per row was most of the cost of reading a large set.
    // The cells live until the set is read again or closed; values leave the set as copies.
    class RowValues
    {
    public:
        int size() const { return m_size; }
        const QVariant &at(int i) const { return m_cells[i]; }
        QVariant &operator[](int i) { return m_cells[i]; }
        const QVariant *begin() const { return m_cells; }
        const QVariant *end() const { return m_cells + m_size; }
        QVariantList toList() const { return QVariantList(begin(), end()); }

    private:
        friend class DataSet;
        QVariant *m_cells = nullptr;
        int m_size = 0;
    };
    struct Row {
        RowValues values;
        QVariant rowid;
    };
    // What pages by key go by: the columns of the order (the sort's, then the key's not among
    // them) and the boundaries of the rows still unread, each the order's values of a row read.
    struct KeyPages {
        struct Column {
            int field;
            QString term;        // as ordered and compared (DataSetBackend::keyOrderTerm)
            bool descending;
            bool notNull;        // a key column: no place for nulls to be said
        };
        QList<Column> columns;
        QList<int> key;          // the key's columns, for keyText
        mutable QVariantList after;    // the last row read from the start; empty: none yet
        mutable QVariantList before;   // the first row read from the end; empty: none yet
        // A table with one whole-number key: its largest once the first page was read.
        QString boundTerm;
        QVariant bound;
        // Keys of the rows this set wrote since it opened, which a page may meet again where
        // the write moved them past the rows read.
        QSet<QString> written;
    };

    void checkActive() const;
    void checkWritable() const;
    bool ensureRow(int row) const;   // fetches until the row exists
    size_t unreadRows() const;
    int tailStart() const { return int(m_rows.size() + unreadRows()); }
    Row &rowAt(int row) const;
    void insertRowAt(int at, Row &&r);
    void eraseRowAt(int at);
    void joinTail(int tailWas) const;
    void fetchMore(int upTo) const;
    QString baseSql() const;
    QString effectiveSql(const QString &filterSql, const QString &orderSql) const;
    std::unique_ptr<QSqlQuery> execSelect(const QString &sql, const QVariantMap &extra) const;
    void readRefreshedRow(QSqlQuery &q, int row);
    void describe();
    void startRows(const QString &filterSql, const QVariantMap &extra, const QString &orderSql);
    bool fetchPage(size_t take) const;
    QString countSql(QVariantMap *binds) const;
    void countUnread() const;
    struct CountJob;
    class CountWorker;
    struct FooterPlan;
    bool mayAskInBackground(qint64 span) const;
    std::shared_ptr<CountJob> newJob(const QString &sql, const QVariantMap &extra) const;
    void postJob(std::shared_ptr<CountJob> job);
    void countLanded(const std::shared_ptr<CountJob> &job);
    void footersLanded(const std::shared_ptr<CountJob> &job);
    void stopFooters();
    void stopCount();
    void releaseCounting();
    bool readFromEnd(size_t take) const;
    // Pages by key (DataSetKeyPages.cpp).
    std::unique_ptr<KeyPages> keyPagesFor(const QString &orderSql) const;
    bool readFirstKeyPage(KeyPages &k, const QString &filterSql, const QVariantMap &filterParams,
                          size_t take, std::deque<Row> &rows) const;
    // The order's columns of a row, and its key as a text to tell it again.
    static QVariantList keyOf(const KeyPages &k, const QVariant *values);
    static QString keyText(const KeyPages &k, const QVariant *values);
    QString keyBeyond(const KeyPages &k, const QVariantList &boundary, bool before,
                      QVariantMap *binds) const;
    QString keyWindow(const KeyPages &k, QVariantMap *binds) const;
    static QString keyOrder(const KeyPages &k, bool fromEnd);
    QString keyPageSql(const KeyPages &k, bool fromEnd, size_t take, const QString &filterSql,
                       QVariantMap *binds) const;
    bool fetchKeyPage(size_t take) const;
    std::vector<Row> readKeysFromEnd(size_t take, bool *rest) const;
    int keyRowOf(const QVariant &key, const QVariantList &values);
    void noteKeyWritten(int row);
    QString aggregateColumns(const Field *f) const;
    QVariant aggregateResult(const Field *f, FooterKind kind, const QVariantList &row,
                             int at) const;
    FooterPlan planFooters(const QList<QPair<int, FooterKind>> &wanted) const;
    QStringList finishFooters(const FooterPlan &plan, const QVariantList *row) const;
    QString footerAlone(int fieldIndex, FooterKind kind) const;
    bool aggregateNeedsStatement(int fieldIndex, FooterKind kind) const;
    QString aggregateTextOf(const Field *f, FooterKind kind, const QVariant &v) const;
    std::vector<Row> rowsOfIds(size_t from, size_t n) const;
    QString pageSql(const QString &order, size_t take) const;
    bool pagesByRowid(const QString &orderSql) const;
    const DataSetBackend &backend() const;
    Row rowOf(const QSqlQuery &q) const;
    // A row in cells of the current block, its first `count` values moved from `from`, the
    // others null.
    Row newRow(QVariant *from = nullptr, int count = 0) const;
    // The value of one of the statement's columns as the set keeps it.
    QVariant cellRead(const QSqlQuery &q, int column, int offset) const;
    void releaseCells(Row &r) const;
    // nameRecord: the refusal names the current record (false where the value is for another
    // row, as a whole-set write's are).
    QVariant takenValue(const Field &f, const QVariant &value, bool nameRecord = true) const;
    QList<int> keyFields() const;
    void readRows(const QString &sql, const QVariantMap &extra,
                  const std::shared_ptr<void> &compiled,
                  const std::function<void(Row &&)> &take) const;
    void noteFirstRow(const Row &r) const;
    QSqlDatabase db() const;
    bool sameConnection() const;
    bool beginInsert(int at);
    void dropInsertedRow();
    void bindAll(QSqlQuery &q, const QVariantMap &extra) const;
    QVariant rowKey(int row) const;
    bool moveTo(int row, bool forward);
    bool checkBrowseMode();
    bool runEvent(const Event &e);
    void setState(DataSetState s);
    void notifyAll();
    void notifyRecord(int row);
    void notifyScroll();
    void writeInsert();
    void writeUpdate();
    // Throws DataSetError (Field::textSizeRefusal) for a text the post would write past its
    // column's size.
    void checkTextSizes() const;
    void writeDelete(int row);
    QString identityWhere(int row, QVariantList &binds) const;
    // The set's columns and the table's that name a row for a command over the whole set
    // (row id, else the whole key); false when there are none.
    bool rowIdentity(QStringList &picks, QStringList &columns) const;
    // Whether a command may write straight to the stored rows: nothing being edited, no
    // event or bound control that would have to see each record, a writable set of its own.
    bool writesStraight() const;
    // The statement selecting `picks` of the rows the set's statement and filter select.
    QString storedRowsSql(const QStringList &picks) const;
    bool sumHeldRows(int fieldIndex, bool money, FooterKind kind, QVariant *result) const;
    void refreshRow(int row, const QVariant &rowid);
    bool rereadAfterWrite(const QList<int> &written, const QVariantList &bound, bool inserting);
    void reread(const QString &filterSql, const QVariantMap &filterParams,
                const QString &orderSql, const QVariant &keepKey);

    Db::Connection *m_conn = nullptr;
    const DataSetBackend *m_backend = nullptr;   // of the connection's kind, set at open
    QPointer<QSqlDriver> m_driver;   // the driver the set was opened on
    // The prepared re-read of one row after an insert or update, kept while its statement and
    // driver stay the same: preparing it for every row was most of the cost of an import.
    std::unique_ptr<QSqlQuery> m_refreshQuery;
    QString m_refreshSql;
    // The last update or delete of one row, kept the same way: a command over every row of
    // the set runs one statement, not one compile per row.
    std::unique_ptr<QSqlQuery> m_writeQuery;
    QString m_writeSql;
    QSqlQuery &writeStatement(const QString &sql, const QString &failure);
    // The text of the last update, for its changed columns and identity.
    QString m_updateSql;
    QList<int> m_updateCols;
    QString m_updateWhere;
    // How the base table treats written values, as read for the opening m_tableWritesOf.
    std::shared_ptr<const DataSetTableWrites> m_tableWrites;
    quint64 m_tableWritesOf = 0;
    std::shared_ptr<void> m_compiled;   // the describe step's statement, until the rows are read
    QString m_sql;
    QString m_table;
    QVariantMap m_params;
    bool m_markedReadOnly = false;
    bool m_derivedReadOnly = true;
    bool m_hasRowid = false;
    bool m_ordered = false;    // the statement has an order or a limit of its own
    QStringList m_pk;
    QList<bool> m_changed;
    int m_dataColumns = 0;     // columns that come from the statement (calculated ones follow)

    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<std::pair<QString, std::pair<FieldKind, CalcHandler>>> m_calcDefs;
    QList<QPair<QString, TextHandler>> m_textHandlers;

    // A deque: growing never copies the rows read so far, and emptying a set from its first
    // row costs nothing per row.
    mutable std::deque<Row> m_rows;
    // The cells of the rows, in blocks that grow with the set; m_freeCells of the last block
    // are not taken yet.
    struct CellBlock {
        explicit CellBlock(size_t cells);
        CellBlock(CellBlock &&other) noexcept;
        CellBlock &operator=(CellBlock &&other) noexcept;
        ~CellBlock();
        QVariant *cells = nullptr;   // the first `used` constructed, the rest raw storage
        size_t size = 0;
        size_t used = 0;
    };
    mutable std::vector<CellBlock> m_cellBlocks;
    mutable size_t m_freeCells = 0;
    mutable size_t m_blockRows = 0;
    // Where the cells end: the rows a passing read takes after it give them back.
    struct CellMark {
        size_t blocks = 0;
        size_t used = 0;
        size_t free = 0;
        size_t blockRows = 0;
    };
    CellMark cellMark() const;
    void dropRowsFrom(size_t from, const CellMark &mark) const;
    // forEachRow() is reading past the rows held: rows beyond them are not read otherwise.
    mutable bool m_passing = false;
    // Rows added while rows of the set were still unread: they follow the unread ones, so
    // that adding to a large set reads nothing, and join m_rows once every row is read.
    mutable std::vector<Row> m_tail;
    mutable std::vector<qint64> m_pendingIds;   // rows of this opening not read yet, in order
    mutable size_t m_nextPending = 0;
    // Paging in row id order: rows after m_afterRowid up to m_lastRowid, counted at open
    // as m_unreadRows more.
    mutable bool m_byRowid = false;
    mutable qint64 m_afterRowid = 0;
    // Lowered as rows are read back from the end.
    mutable qint64 m_lastRowid = 0;
    mutable size_t m_unreadRows = 0;
    // Paging by key: the rows between the boundaries that m_keys keeps, counted as
    // m_unreadRows.
    mutable bool m_byKey = false;
    std::unique_ptr<KeyPages> m_keys;
    mutable bool m_countPending = false;        // m_unreadRows not counted yet
    // The count running in another thread, and the rows read by pages since it began (its
    // statement counts them too).
    std::shared_ptr<CountJob> m_countJob;
    std::shared_ptr<CountJob> m_footerJob;   // the footers' statement asked last, not landed
    // The thread and connection that count, kept while the set's connection stays the same.
    std::unique_ptr<CountWorker> m_countWorker;
    QPointer<QSqlDriver> m_countDriver;
    // Where the counting connection is registered as a secondary one, and its number there.
    Db::Connection *m_countHost = nullptr;
    int m_countSecondary = 0;
    mutable size_t m_readWhileCounting = 0;
    mutable size_t m_pageRows = 0;              // rows the next page reads at least
    mutable bool m_allFetched = true;
    mutable int m_cur = -1;   // moved by reading when rows before an added one vanished
    bool m_bof = true;
    bool m_eof = true;
    DataSetState m_state = DataSetState::Inactive;
    bool m_modified = false;
    bool m_inNewRecord = false;
    QVariantList m_buffer;
    mutable int m_insertReturn = -1;
    quint64 m_generation = 0;
    static quint64 s_generations;

    QString m_filter;
    bool m_filtered = false;
    QString m_filterSql;
    QVariantMap m_filterParams;
    QString m_sort;
    QString m_orderSql;

    int m_disableCount = 0;
    int m_nextHookId = 1;
    QList<QPair<int, std::function<bool()>>> m_hooks;
};
