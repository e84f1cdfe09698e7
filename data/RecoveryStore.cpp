/*
 * Keeps the uncommitted wallet corrections of one workstation user and database in a SQLite file,
 * so that they outlive a crash and can be offered back later. The constructor takes an exclusive
 * flock on a .lock file beside the store. Open checks or creates the store, moving a foreign or
 * damaged file aside once, and OpenLog replays the action log and then empties it. Record appends
 * small actions to the log and folds the log into the database once it passes FoldBytes; large
 * actions and Rewrite write directly after a fold. Current lays unfolded log records over this
 * session's rows, while the Recovered methods deal with earlier sessions.
 */
#include "data/RecoveryStore.h"

#include "data/Journal.h"
#include "data/RecoveryLog.h"
#include "platform/paths/LocalFiles.h"
#include "platform/paths/WindowsPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QtEndian>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

/// The recovery store's trace: each record with its size and duration, and every failure.
Q_LOGGING_CATEGORY(lcRecovery, "tervane.recovery", QtWarningMsg)

namespace {

// The format this program writes: the store's user_version. A store of a higher version is
// left alone; a lower one would be read by a reader of its own.
constexpr int Version = 1;
// "TvRc": the store's application_id, which tells our stores from any other SQLite file.
constexpr int ApplicationId = 0x54765263;

// The wallet's columns after (session, id), in the order of the statements below.
const char* const Schema = R"(
create table owner (
  database text not null,
  workstation_user text not null
) strict;
create table session (
  id integer primary key,
  recorded_at integer not null,
  statement text not null,
  database text not null,
  account text not null,
  workstation_user text not null
) strict;
create table wallet (
  session integer not null,
  id integer not null,
  deleted integer not null check (deleted in (0, 1)),
  loaded_solde_anterieur text,
  loaded_paye text,
  loaded_consomme text,
  solde_anterieur text,
  paye text,
  consomme text,
  nom text,
  prenom text,
  badge text,
  service text,
  sous_service text,
  annee integer,
  trimestre integer,
  primary key (session, id)
) strict, without rowid;
)";

// A wallet recorded again is updated where it stands (one search of the table), not deleted
// and inserted again.
const char* const UpsertWallet =
    "insert into wallet (session, id, deleted, loaded_solde_anterieur, loaded_paye, loaded_consomme, solde_anterieur, "
    "paye, consomme, nom, prenom, badge, service, sous_service, annee, trimestre) "
    "values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16) "
    "on conflict (session, id) do update set deleted = excluded.deleted, "
    "loaded_solde_anterieur = excluded.loaded_solde_anterieur, loaded_paye = excluded.loaded_paye, "
    "loaded_consomme = excluded.loaded_consomme, solde_anterieur = excluded.solde_anterieur, paye = excluded.paye, "
    "consomme = excluded.consomme, nom = excluded.nom, prenom = excluded.prenom, badge = excluded.badge, "
    "service = excluded.service, sous_service = excluded.sous_service, annee = excluded.annee, trimestre = excluded.trimestre";
// Used both by RecordDirectly and by ApplyRecords when it replays a removal, keyed by session and
// wallet.
const char* const DeleteWallet = "delete from wallet where session = ?1 and id = ?2";
// Rewrite clears the whole session's wallets with this before it writes the pending set.
const char* const DeleteSessionWallets = "delete from wallet where session = ?1";
// On an existing session only the time and the statement change; database, account and workstation
// user keep what the first insert wrote.
const char* const TouchSession =
    "insert into session (id, recorded_at, statement, database, account, workstation_user) values (?1, ?2, ?3, ?4, ?5, ?6) "
    "on conflict (id) do update set recorded_at = excluded.recorded_at, statement = excluded.statement";
// Ends with a space so that callers can append their where and order by clauses; the column order
// matches ReadRow's indexes.
const char* const SelectWallets =
    "select session, id, deleted, loaded_solde_anterieur, loaded_paye, loaded_consomme, solde_anterieur, paye, consomme, "
    "nom, prenom, badge, service, sous_service, annee, trimestre from wallet ";
// Ordered by id: Summarize picks the latest recorded_at itself, and a tie goes to the session read
// later, the higher id.
const char* const SelectSessions =
    "select id, recorded_at, statement, database, account, workstation_user from session order by id";

// A failure of SQLite inside the store; turned into the store's own outcome at its boundary.
struct TSqliteFailure {
    int Code;
    QString Text;

    // Masks the extended code down to its primary code. Only corruption or not-a-database counts
    // as damage, and only damage makes Open move a file aside instead of giving up.
    bool IsDamage() const
    {
        const int primary = Code & 0xff;
        return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    }
};

// With a connection the text is its last error message, otherwise SQLite's generic text for the
// code; the errno text is added only when SQLite recorded one and the error is not corruption.
TSqliteFailure FailureOf(sqlite3* db, int code)
{
    QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    if (const int system = db ? sqlite3_system_errno(db) : 0; system != 0 && (code & 0xff) != SQLITE_CORRUPT)
        text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(system)));
    return {code, text};
}

// "-1234.50": every decimal of the value after a point, as TBcd::ToString('.') writes it,
// into `out` (at least 48 bytes); returns the length.
int EncodeAmount(const TBcd& value, char* out)
{
    const bool negative = value.Units() < 0;
    // The magnitude is taken as unsigned so that the most negative int64 negates without overflow.
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(value.Units()) : std::uint64_t(value.Units());
    char digits[24];
    // to_chars writes the magnitude's decimal digits; 24 bytes hold the 20 digits of any uint64.
    const int n = int(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    const int scale = value.Scale();
    char* p = out;
    if (negative)
        *p++ = '-';
    // Units 5 with scale 3 give n 1 and integerDigits -2, so '0.', two zeros, then '5': '0.005'.
    // Units -123450 with scale 2 give '-1234.50'.
    const int integerDigits = n - scale;
    if (integerDigits <= 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -integerDigits; ++i)
            *p++ = '0';
        std::memcpy(p, digits, size_t(n));
        p += n;
    } else {
        std::memcpy(p, digits, size_t(integerDigits));
        p += integerDigits;
        // A scale of 0 writes no point, so whole amounts come out as plain integers.
        if (scale > 0) {
            *p++ = '.';
            std::memcpy(p, digits + integerDigits, size_t(scale));
            p += scale;
        }
    }
    // Nothing is NUL-terminated; callers use the returned length.
    return int(p - out);
}

// The exact inverse of EncodeAmount: anything else (a stray character, a value out of range,
// a form EncodeAmount does not write) is no amount.
std::optional<TBcd> DecodeAmount(std::string_view text)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    std::uint64_t magnitude = 0;
    int digits = 0;
    // -1 means no point seen yet; after the point it counts the digits that follow.
    int scale = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // Overflow of the 64-bit magnitude rejects the text instead of wrapping around.
            if (__builtin_mul_overflow(magnitude, std::uint64_t(10), &magnitude)
                || __builtin_add_overflow(magnitude, std::uint64_t(c - '0'), &magnitude))
                return std::nullopt;
            ++digits;
            if (scale >= 0)
                ++scale;
        } else if (c == '.' && scale < 0 && digits > 0) {
            scale = 0;
        } else {
            return std::nullopt;
        }
    }
    // A scale of 0 here means a point with no digit after it, as in '12.'.
    if (digits == 0 || scale == 0 || scale > TBcd::MaxScale)
        return std::nullopt;
    // The negative limit is one larger so that the int64 minimum can still be read.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (magnitude > limit)
        return std::nullopt;
    // Negation in unsigned arithmetic turns 2^63 into the int64 minimum without overflow.
    const std::int64_t units = negative ? std::int64_t(std::uint64_t(0) - magnitude) : std::int64_t(magnitude);
    const TBcd value(units, scale < 0 ? 0 : scale);
    // Encoding the value again and comparing refuses texts EncodeAmount never writes, such as '-0'
    // or '007', while '0.50' with scale 2 passes.
    char check[48];
    const int n = EncodeAmount(value, check);
    if (std::string_view(check, size_t(n)) != text)
        return std::nullopt;
    return value;
}

// Only what a file name may safely hold.
QString FileNamePart(const QString& text, int length)
{
    // Each run of other characters becomes a single underscore, and only the last `length`
    // characters are kept: 'salle 2/poste' gives 'salle_2_poste'.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._]+"));
    QString part = text;
    part.replace(unsafe, QStringLiteral("_"));
    return part.right(length);
}

// Local time down to the second, in an order that sorts; two names made in the same second get a
// counter added by their callers.
QString Stamp(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A wallet read back, with the session that recorded it.
struct TRow {
    qint64 Session = 0;
    TRecoveredWallet Wallet;
};

// A session as ReadSessions reads it, its time in milliseconds since the epoch.
struct TSessionRow {
    qint64 Id = 0;
    qint64 RecordedAtMs = 0;
    QString Statement;
    QString Database;
    QString Account;
    QString WorkstationUser;
};

} // namespace

// Compares units and scale, not the value, so 1.0 and 1.00 differ, as their texts in the store do.
bool SameAmount(const std::optional<TBcd>& a, const std::optional<TBcd>& b)
{
    return a.has_value() == b.has_value() && (!a || (a->Units() == b->Units() && a->Scale() == b->Scale()));
}

// Null and empty texts are told apart with isNull, because QString's operator== treats them as
// equal.
bool operator==(const TRecoveredWallet& a, const TRecoveredWallet& b)
{
    for (size_t i = 0; i < 3; ++i)
        if (!SameAmount(a.Loaded[i], b.Loaded[i]) || !SameAmount(a.Corrected[i], b.Corrected[i]))
            return false;
    return a.Id == b.Id && a.Deleted == b.Deleted && a.Nom == b.Nom && a.Nom.isNull() == b.Nom.isNull() && a.Prenom == b.Prenom
        && a.Prenom.isNull() == b.Prenom.isNull() && a.Badge == b.Badge && a.Badge.isNull() == b.Badge.isNull()
        && a.Service == b.Service && a.Service.isNull() == b.Service.isNull() && a.SousService == b.SousService
        && a.SousService.isNull() == b.SousService.isNull() && a.Annee == b.Annee && a.Trimestre == b.Trimestre;
}

// --- The SQLite connection -------------------------------------------------------------

/// The store's SQLite connection and its statements, each prepared once.
class TRecoverySqlite {
public:
    // The connection is opened without its own mutex, so it must not be used from two threads at
    // once; a failure closes the half-open handle before throwing.
    explicit TRecoverySqlite(const QString& path)
    {
        const int code = sqlite3_open_v2(QFile::encodeName(path).constData(), &FDb,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (code != SQLITE_OK) {
            const TSqliteFailure failure = FailureOf(FDb, code);
            sqlite3_close_v2(FDb);
            throw failure;
        }
        // Extended codes keep the detail in Code, while IsDamage still masks it down to the
        // primary code.
        sqlite3_extended_result_codes(FDb, 1);
        // The store's own lock file already keeps every other process out: SQLite's locks are
        // taken once for the connection's life instead of twice per record, and the log's index
        // lives in this process's memory rather than in a file shared with nobody. Set before
        // the first read, or the log would be opened shared.
        char* message = nullptr;
        const int exclusive = sqlite3_exec(FDb, "pragma locking_mode = exclusive", nullptr, nullptr, &message);
        // sqlite3_exec's message is freed at once; the failure's text comes from FailureOf
        // instead.
        sqlite3_free(message);
        if (exclusive != SQLITE_OK) {
            const TSqliteFailure failure = FailureOf(FDb, exclusive);
            sqlite3_close_v2(FDb);
            FDb = nullptr;
            throw failure;
        }
    }
    // Statements are finalized first, since sqlite3_close_v2 would otherwise put off the real
    // close until they were.
    ~TRecoverySqlite()
    {
        for (auto& [sql, statement] : FStatements)
            sqlite3_finalize(statement);
        sqlite3_close_v2(FDb);
    }
    TRecoverySqlite(const TRecoverySqlite&) = delete;
    TRecoverySqlite& operator=(const TRecoverySqlite&) = delete;

    sqlite3* Handle() const { return FDb; }

    [[noreturn]] void Throw(int code) const { throw FailureOf(FDb, code); }
    // SQLITE_DONE and SQLITE_ROW count as success, so step results can be checked too.
    void Check(int code) const
    {
        if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW)
            Throw(code);
    }

    void Execute(const char* sql) const
    {
        char* message = nullptr;
        const int code = sqlite3_exec(FDb, sql, nullptr, nullptr, &message);
        sqlite3_free(message);
        Check(code);
    }

    /// A statement prepared once for the store's life, reset and ready for its parameters.
    sqlite3_stmt* Prepared(const char* sql)
    {
        // Keyed by the pointer, not by the text: each caller passes a literal or a static array,
        // and the same SQL reached through two different pointers is prepared twice.
        auto it = FStatements.find(sql);
        if (it == FStatements.end()) {
            sqlite3_stmt* statement = nullptr;
            // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and used many
            // times.
            Check(sqlite3_prepare_v3(FDb, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr));
            it = FStatements.emplace(sql, statement).first;
        }
        // Reset and cleared on each use, so no binding from a previous use leaks in; any parameter
        // left unbound is null.
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }

    /// Runs a prepared statement that returns no row.
    void Run(sqlite3_stmt* statement) const
    {
        // Reset right after the step, even when the step failed, so the statement holds no lock
        // between uses.
        const int code = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (code != SQLITE_DONE)
            Throw(code);
    }

    /// First column of the first row of `sql` (a pragma, a count).
    QString Text(const char* sql) const
    {
        sqlite3_stmt* statement = nullptr;
        Check(sqlite3_prepare_v2(FDb, sql, -1, &statement, nullptr));
        const int code = sqlite3_step(statement);
        QString value;
        // No row leaves an empty string, which Integer reads as 0.
        if (code == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        Check(code);
        return value;
    }
    // toLongLong gives 0 for text that is not a number, the same as for no row.
    qint64 Integer(const char* sql) const { return Text(sql).toLongLong(); }

    /// Begins a write transaction that rolls back unless committed.
    class TTransaction {
    public:
        // begin immediate takes the write lock at once, so a locked store fails here rather than
        // halfway through the writes.
        explicit TTransaction(TRecoverySqlite& db) : FDb(db) { FDb.Run(FDb.Prepared("begin immediate")); }
        // Without Commit the transaction is still open (autocommit off) and is rolled back here;
        // after a commit autocommit is on again and nothing happens. The rollback's result is
        // ignored because a destructor cannot throw.
        ~TTransaction()
        {
            if (!sqlite3_get_autocommit(FDb.Handle()))
                sqlite3_exec(FDb.Handle(), "rollback", nullptr, nullptr, nullptr);
        }
        void Commit() { FDb.Run(FDb.Prepared("commit")); }

    private:
        TRecoverySqlite& FDb;
    };

private:
    sqlite3* FDb = nullptr;
    std::map<const char*, sqlite3_stmt*> FStatements;
};

// --- Rows ----------------------------------------------------------------------------

namespace {

// SQLITE_STATIC binds the QString's own UTF-16 buffer without a copy, so its data must stay alive
// until the statement has run; size() * 2 is its length in bytes.
void BindString(sqlite3_stmt* statement, int index, const QString& text)
{
    if (text.isNull())
        sqlite3_bind_null(statement, index);
    else
        sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
}

void BindInteger(sqlite3_stmt* statement, int index, const std::optional<qint32>& value)
{
    if (value)
        sqlite3_bind_int(statement, index, *value);
    else
        sqlite3_bind_null(statement, index);
}

QString ColumnString(sqlite3_stmt* statement, int index)
{
    // A null column gives a null QString, which the string overloads of BindString write back as
    // null.
    if (sqlite3_column_type(statement, index) == SQLITE_NULL)
        return QString();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    const int bytes = sqlite3_column_bytes(statement, index);
    // an empty text stays apart from null
    return bytes == 0 ? QStringLiteral("") : QString::fromUtf8(text, bytes);
}

std::optional<qint32> ColumnInteger(sqlite3_stmt* statement, int index)
{
    if (sqlite3_column_type(statement, index) == SQLITE_NULL)
        return std::nullopt;
    const qint64 value = sqlite3_column_int64(statement, index);
    // A value outside 32 bits is treated as damage, never cut down.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw TSqliteFailure{SQLITE_CORRUPT, QStringLiteral("entier hors limites")};
    return qint32(value);
}

std::optional<TBcd> ColumnAmount(sqlite3_stmt* statement, int index)
{
    if (sqlite3_column_type(statement, index) == SQLITE_NULL)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    // The byte count is read after sqlite3_column_text, so it is the length of the UTF-8 text just
    // fetched.
    const auto value = DecodeAmount(std::string_view(text, size_t(sqlite3_column_bytes(statement, index))));
    // a store never misreads a sum: what is not exactly an amount it wrote is damage
    if (!value)
        throw TSqliteFailure{SQLITE_CORRUPT, QStringLiteral("montant illisible « %1 »").arg(QString::fromUtf8(text))};
    return value;
}

// The texts of one wallet's row, encoded where SQLite reads them while the row is written: no
// allocation nor conversion of its own per value, the buffers kept from one row to the next.
struct TRowBuffers {
    // Three loaded and three corrected amounts, each bound SQLITE_STATIC and so kept until the row
    // has run.
    std::array<std::array<char, 48>, 6> Amounts;
    std::array<QByteArray, 5> Texts;
};

// Encodes into the row's own buffer and binds it without a copy; the buffer is reused only for the
// next row, after Run has stepped this one.
void BindAmount(sqlite3_stmt* statement, int index, const std::optional<TBcd>& value, std::array<char, 48>& buffer)
{
    if (!value) {
        sqlite3_bind_null(statement, index);
        return;
    }
    const int n = EncodeAmount(*value, buffer.data());
    sqlite3_bind_text(statement, index, buffer.data(), n, SQLITE_STATIC);
}

void BindString(sqlite3_stmt* statement, int index, const QString& text, QByteArray& buffer)
{
    if (text.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    // UTF-8 as QString::toUtf8 writes it (a lone surrogate becomes U+FFFD), into the buffer
    // kept: resize keeps its capacity
    buffer.resize(text.size() * 3);
    auto* out = reinterpret_cast<unsigned char*>(buffer.data());
    const auto* in = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* end = in + text.size();
    while (in < end) {
        char32_t c = *in++;
        if (c < 0x80) {
            *out++ = static_cast<unsigned char>(c);
            continue;
        }
        // A high surrogate followed by a low one combines into one code point: D83D DE00 gives
        // 0xF400 + 0x200 + 0x10000 = 0x1F600.
        if (c >= 0xd800 && c < 0xdc00 && in < end && *in >= 0xdc00 && *in < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + (*in++ - 0xdc00);
        else if (c >= 0xd800 && c < 0xe000)
            c = 0xfffd;
        // The lead byte and any middle bytes depend on the range; the last continuation byte, with
        // the low six bits, is written after all the multi-byte forms.
        if (c < 0x800) {
            *out++ = static_cast<unsigned char>(0xc0 | (c >> 6));
        } else if (c < 0x10000) {
            *out++ = static_cast<unsigned char>(0xe0 | (c >> 12));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3f));
        } else {
            *out++ = static_cast<unsigned char>(0xf0 | (c >> 18));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3f));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3f));
        }
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3f));
    }
    const int bytes = int(out - reinterpret_cast<unsigned char*>(buffer.data()));
    sqlite3_bind_text(statement, index, buffer.constData(), bytes, SQLITE_STATIC);
}

// Parameter numbers follow UpsertWallet: 1 session, 2 id, 3 deleted, 4 to 6 loaded, 7 to 9
// corrected, 10 to 14 texts, 15 and 16 year and quarter. A deleted wallet keeps its loaded amounts
// but stores no corrected ones.
void BindWallet(sqlite3_stmt* statement, qint64 session, const TRecoveredWallet& w, TRowBuffers& buffers)
{
    sqlite3_bind_int64(statement, 1, session);
    sqlite3_bind_int(statement, 2, w.Id);
    sqlite3_bind_int(statement, 3, w.Deleted ? 1 : 0);
    for (size_t i = 0; i < 3; ++i) {
        BindAmount(statement, 4 + int(i), w.Loaded[i], buffers.Amounts[i]);
        BindAmount(statement, 7 + int(i), w.Deleted ? std::nullopt : w.Corrected[i], buffers.Amounts[3 + i]);
    }
    const std::array<const QString*, 5> texts{&w.Nom, &w.Prenom, &w.Badge, &w.Service, &w.SousService};
    for (size_t i = 0; i < texts.size(); ++i)
        BindString(statement, 10 + int(i), *texts[i], buffers.Texts[i]);
    BindInteger(statement, 15, w.Annee);
    BindInteger(statement, 16, w.Trimestre);
}

// Column indexes are those of SelectWallets, one less than the parameter numbers. An unreadable
// amount or an out-of-range integer throws as corruption, so a half-read row is never returned.
TRow ReadRow(sqlite3_stmt* statement)
{
    TRow row;
    row.Session = sqlite3_column_int64(statement, 0);
    TRecoveredWallet& w = row.Wallet;
    const std::optional<qint32> id = ColumnInteger(statement, 1);
    // The table declares the id not null, so a null id can only come from a damaged file.
    if (!id)
        throw TSqliteFailure{SQLITE_CORRUPT, QStringLiteral("porte-monnaie sans clé")};
    w.Id = *id;
    w.Deleted = sqlite3_column_int(statement, 2) != 0;
    for (int i = 0; i < 3; ++i) {
        w.Loaded[size_t(i)] = ColumnAmount(statement, 3 + i);
        w.Corrected[size_t(i)] = ColumnAmount(statement, 6 + i);
    }
    w.Nom = ColumnString(statement, 9);
    w.Prenom = ColumnString(statement, 10);
    w.Badge = ColumnString(statement, 11);
    w.Service = ColumnString(statement, 12);
    w.SousService = ColumnString(statement, 13);
    w.Annee = ColumnInteger(statement, 14);
    w.Trimestre = ColumnInteger(statement, 15);
    return row;
}

// Every row of `sql` (a SELECT of SelectWallets' columns with ?1 the session).
std::vector<TRow> ReadRows(TRecoverySqlite& db, const char* sql, qint64 session)
{
    // The session is bound as ?1, which each caller's where clause uses to select that session or
    // to leave it out.
    sqlite3_stmt* statement = db.Prepared(sql);
    sqlite3_bind_int64(statement, 1, session);
    std::vector<TRow> rows;
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW)
        rows.push_back(ReadRow(statement));
    // Reset before Check, so the statement is released even when the step failed; a throw from
    // ReadRow leaves it for Prepared to reset at its next use.
    sqlite3_reset(statement);
    db.Check(code);
    return rows;
}

std::vector<TSessionRow> ReadSessions(TRecoverySqlite& db)
{
    sqlite3_stmt* statement = db.Prepared(SelectSessions);
    std::vector<TSessionRow> sessions;
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW)
        sessions.push_back({sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1), ColumnString(statement, 2),
                            ColumnString(statement, 3), ColumnString(statement, 4), ColumnString(statement, 5)});
    sqlite3_reset(statement);
    db.Check(code);
    return sessions;
}

// The rows of earlier sessions, the last version of each key only (rows by key, newest first).
std::vector<TRow> LastOfEachKey(std::vector<TRow> rows)
{
    std::vector<TRow> last;
    last.reserve(rows.size());
    // Relies on rows sorted by id and then by session descending, so the first row of each id
    // belongs to the newest session: rows (7, s3), (7, s1), (9, s2) keep (7, s3) and (9, s2).
    for (TRow& row : rows)
        if (last.empty() || last.back().Wallet.Id != row.Wallet.Id)
            last.push_back(std::move(row));
    return last;
}

// Counts each row as a wallet and as either deleted or modified. The owner details come from the
// matching session with the latest time: with `earlier`, any session but `current`; otherwise
// `current` alone.
TRecoverySummary Summarize(const std::vector<TRow>& rows, const std::vector<TSessionRow>& sessions, bool earlier, qint64 current)
{
    TRecoverySummary summary;
    for (const TRow& row : rows) {
        ++summary.Wallets;
        ++(row.Wallet.Deleted ? summary.Deleted : summary.Modified);
    }
    const TSessionRow* last = nullptr;
    for (const TSessionRow& s : sessions)
        if ((earlier ? s.Id != current : s.Id == current) && (!last || s.RecordedAtMs >= last->RecordedAtMs))
            last = &s;
    // When no session matches, the time and the texts keep their defaults.
    if (last) {
        summary.RecordedAt = QDateTime::fromMSecsSinceEpoch(last->RecordedAtMs);
        summary.Statement = last->Statement;
        summary.Database = last->Database;
        summary.Account = last->Account;
        summary.WorkstationUser = last->WorkstationUser;
    }
    return summary;
}

// Moves `path`, the files SQLite keeps beside it and the store's action log to `aside` (and its
// -wal, -shm, -actions).
bool MoveAside(const QString& path, const QString& aside, QString* reason)
{
    // A file that does not exist is skipped; the first rename that fails stops the loop with
    // errno's text, and files already moved stay moved.
    for (const char* suffix : {"", "-wal", "-shm", "-actions"}) {
        const QString from = path + QLatin1String(suffix);
        if (!QFileInfo::exists(from))
            continue;
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(aside + QLatin1String(suffix)).constData()) != 0) {
            *reason = SystemText(errno);
            return false;
        }
    }
    return true;
}

// Removes abandon archives whose modification time is older than ArchiveDays; a removal that fails
// is ignored.
void PruneArchives(const QString& folder)
{
    const QDateTime limit = QDateTime::currentDateTime().addDays(-TRecoveryStore::ArchiveDays);
    const QFileInfoList archives = QDir(folder).entryInfoList({QStringLiteral("*-abandon-*.csv")}, QDir::Files);
    for (const QFileInfo& archive : archives)
        if (archive.lastModified() < limit)
            QFile::remove(archive.filePath());
}

} // namespace

// --- The action log's records ----------------------------------------------------------

// One action as the log keeps it.
struct TRecoveryLogRecord {
    // The session that recorded the action, and the time of the record in milliseconds since the
    // epoch.
    qint64 Session = 0;
    qint64 RecordedAtMs = 0;
    // The selection's statement when it changed since the log's record before; always in the
    // first record after the log was emptied.
    std::optional<QString> Statement;
    // Wallets in the order given to Record, then the keys the action removed.
    std::vector<TRecoveredWallet> Upserted;
    std::vector<qint32> Removed;
};

namespace {

// Null texts are stored as empty, because the session's columns are not null; `now` becomes
// recorded_at.
void Touch(TRecoverySqlite& db, qint64 session, const QString& statement, const TRecoveryOwner& owner, qint64 now)
{
    sqlite3_stmt* touch = db.Prepared(TouchSession);
    sqlite3_bind_int64(touch, 1, session);
    sqlite3_bind_int64(touch, 2, now);
    BindString(touch, 3, statement.isNull() ? QStringLiteral("") : statement);
    BindString(touch, 4, owner.Database.isNull() ? QStringLiteral("") : owner.Database);
    BindString(touch, 5, owner.Account.isNull() ? QStringLiteral("") : owner.Account);
    BindString(touch, 6, owner.WorkstationUser.isNull() ? QStringLiteral("") : owner.WorkstationUser);
    db.Run(touch);
}

// Single wallets and spans already sorted by key are written as they come, without building the
// pointer array.
void Upsert(TRecoverySqlite& db, qint64 session, std::span<const TRecoveredWallet> wallets)
{
    sqlite3_stmt* upsert = db.Prepared(UpsertWallet);
    TRowBuffers buffers;
    const auto write = [&](const TRecoveredWallet& w) {
        // every parameter bound again: no clearing between rows
        BindWallet(upsert, session, w, buffers);
        db.Run(upsert);
    };
    if (wallets.size() < 2 || std::is_sorted(wallets.begin(), wallets.end(), [](const auto& a, const auto& b) { return a.Id < b.Id; })) {
        for (const TRecoveredWallet& w : wallets)
            write(w);
        return;
    }
    // in the order of the keys: a paste's wallets, in the grid's order, would otherwise land
    // all over the table's pages
    std::vector<const TRecoveredWallet*> ordered;
    ordered.reserve(wallets.size());
    for (const TRecoveredWallet& w : wallets)
        ordered.push_back(&w);
    std::sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->Id < b->Id; });
    for (const TRecoveredWallet* w : ordered)
        write(*w);
}


// The first byte of every record; DecodeRecord refuses any other.
constexpr quint8 ActionRecord = 1;

// Little-endian integers, amounts as their units and scale, texts as UTF-16 with their length
// (-1 for null): nothing is converted, so nothing can be misread.
class TLogWriter {
public:
    // after the room the log's frame takes
    explicit TLogWriter(QByteArray& out) : FOut(out) { FOut.resize(TRecoveryLog::FrameBytes); }
    // Each value is appended to the same buffer, after the frame's room the constructor left.
    void U8(quint8 value) { FOut.append(reinterpret_cast<const char*>(&value), 1); }
    void I32(qint32 value) { Put(value); }
    void I64(qint64 value) { Put(value); }
    // A presence byte, then 8 bytes of units and 1 of scale: 10 bytes for a present amount, 1 for
    // an absent one.
    void Amount(const std::optional<TBcd>& value)
    {
        U8(value ? 1 : 0);
        if (value) {
            I64(value->Units());
            U8(quint8(value->Scale()));
        }
    }
    void Integer(const std::optional<qint32>& value)
    {
        U8(value ? 1 : 0);
        if (value)
            I32(*value);
    }
    // The length in UTF-16 units, then two bytes per unit: 'Né' takes 4 + 4 bytes, a null text 4
    // bytes holding -1, an empty text 4 bytes holding 0.
    void Text(const QString& text)
    {
        if (text.isNull()) {
            I32(-1);
            return;
        }
        I32(qint32(text.size()));
        // On a little-endian host the QString's buffer already has the file's byte order and is
        // appended as it is.
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            FOut.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        } else {
            for (const QChar c : text)
                Put(quint16(c.unicode()));
        }
    }
    // The field order must match TLogReader::Wallet exactly. The corrected amounts of a deleted
    // wallet are written as absent, as BindWallet stores them.
    void Wallet(const TRecoveredWallet& w)
    {
        I32(w.Id);
        U8(w.Deleted ? 1 : 0);
        for (const auto& amount : w.Loaded)
            Amount(amount);
        for (const auto& amount : w.Corrected)
            Amount(w.Deleted ? std::nullopt : amount);
        for (const QString* text : {&w.Nom, &w.Prenom, &w.Badge, &w.Service, &w.SousService})
            Text(*text);
        Integer(w.Annee);
        Integer(w.Trimestre);
    }

private:
    template <typename T>
    void Put(T value)
    {
        char bytes[sizeof(T)];
        qToLittleEndian(value, bytes);
        FOut.append(bytes, sizeof(T));
    }
    QByteArray& FOut;
};

// The reader of TLogWriter's records: whatever it did not write is damage, never a value.
class TLogReader {
public:
    explicit TLogReader(const QByteArray& in) : FAt(in.constData()), FEnd(in.constData() + in.size()) {}
    bool AtEnd() const { return FAt == FEnd; }
    quint8 U8() { return quint8(*Take(1)); }
    qint32 I32() { return qFromLittleEndian<qint32>(Take(4)); }
    qint64 I64() { return qFromLittleEndian<qint64>(Take(8)); }
    // Only 0 and 1 are accepted, so a stray byte reads as damage rather than as true.
    bool Flag()
    {
        const quint8 value = U8();
        if (value > 1)
            Malformed();
        return value == 1;
    }
    std::optional<TBcd> Amount()
    {
        if (!Flag())
            return std::nullopt;
        const qint64 units = I64();
        // A scale above TBcd::MaxScale cannot come from TLogWriter and counts as damage.
        const int scale = U8();
        if (scale > TBcd::MaxScale)
            Malformed();
        return TBcd(units, scale);
    }
    std::optional<qint32> Integer()
    {
        if (!Flag())
            return std::nullopt;
        return I32();
    }
    QString Text()
    {
        const qint32 length = I32();
        if (length == -1)
            return QString();
        // The length is checked against the bytes left before anything is allocated, so a corrupt
        // length cannot ask for a huge string.
        if (length < 0 || length > (FEnd - FAt) / 2)
            Malformed();
        const char* units = Take(qint64(length) * 2);
        QString text(length, Qt::Uninitialized);
        // Units are copied one by one from little-endian order; surrogates are kept exactly as
        // they were written.
        for (qint32 i = 0; i < length; ++i)
            text[i] = QChar(qFromLittleEndian<quint16>(units + 2 * i));
        return text;
    }
    // A count of items of at least `itemBytes` each that the rest of the record can hold.
    qint32 Count(qint64 itemBytes)
    {
        const qint32 count = I32();
        if (count < 0 || count > (FEnd - FAt) / itemBytes)
            Malformed();
        return count;
    }
    TRecoveredWallet Wallet()
    {
        TRecoveredWallet w;
        w.Id = I32();
        w.Deleted = Flag();
        for (auto& amount : w.Loaded)
            amount = Amount();
        for (auto& amount : w.Corrected)
            amount = Amount();
        for (QString* text : {&w.Nom, &w.Prenom, &w.Badge, &w.Service, &w.SousService})
            *text = Text();
        w.Annee = Integer();
        w.Trimestre = Integer();
        return w;
    }
    [[noreturn]] static void Malformed() { throw TSqliteFailure{SQLITE_CORRUPT, QStringLiteral("enregistrement illisible")}; }

private:
    // Every read goes through here, so running past the end throws instead of reading beyond the
    // buffer.
    const char* Take(qint64 bytes)
    {
        if (FEnd - FAt < bytes)
            Malformed();
        const char* at = FAt;
        FAt += bytes;
        return at;
    }
    const char* FAt;
    const char* FEnd;
};

// The least a wallet takes in a record: its key, its deletion, six absent amounts, five null
// texts and two absent integers.
constexpr qint64 MinWalletBytes = 4 + 1 + 6 + 5 * 4 + 2;

// Kind byte, session, time, a statement flag and its text, the wallet count and the wallets, then
// the removal count and the keys. A null statement is written as empty, so that only the flag says
// whether a statement is present.
void EncodeRecord(QByteArray& out, qint64 session, qint64 recordedAtMs, const QString* statement,
                  std::span<const TRecoveredWallet> upserted, std::span<const qint32> removed)
{
    TLogWriter writer(out);
    writer.U8(ActionRecord);
    writer.I64(session);
    writer.I64(recordedAtMs);
    writer.U8(statement ? 1 : 0);
    if (statement)
        writer.Text(statement->isNull() ? QStringLiteral("") : *statement);
    // Counts are 32-bit, as Count reads them back.
    writer.I32(qint32(upserted.size()));
    for (const TRecoveredWallet& w : upserted)
        writer.Wallet(w);
    writer.I32(qint32(removed.size()));
    for (const qint32 key : removed)
        writer.I32(key);
}

// Any short, out-of-range or unknown byte throws through Malformed, and so do bytes left over
// after the removals.
TRecoveryLogRecord DecodeRecord(const QByteArray& bytes)
{
    TLogReader reader(bytes);
    if (reader.U8() != ActionRecord)
        TLogReader::Malformed();
    TRecoveryLogRecord record;
    record.Session = reader.I64();
    record.RecordedAtMs = reader.I64();
    if (reader.Flag())
        record.Statement = reader.Text();
    const qint32 upserted = reader.Count(MinWalletBytes);
    record.Upserted.reserve(size_t(upserted));
    for (qint32 i = 0; i < upserted; ++i)
        record.Upserted.push_back(reader.Wallet());
    const qint32 removed = reader.Count(4);
    record.Removed.reserve(size_t(removed));
    for (qint32 i = 0; i < removed; ++i)
        record.Removed.push_back(reader.I32());
    if (!reader.AtEnd())
        TLogReader::Malformed();
    return record;
}

// The records of a log read, decoded; those from the first that cannot be (or that lacks the
// statement its session's first record carries) are left out, `damaged` then set.
std::vector<TRecoveryLogRecord> DecodeRecords(const std::vector<QByteArray>& records, bool* damaged)
{
    std::vector<TRecoveryLogRecord> decoded;
    decoded.reserve(records.size());
    // Records, per session, whether a statement has been seen: a session's first record must carry
    // one, since ApplyRecords and Current learn statements only from the records.
    std::map<qint64, bool> stated;
    for (const QByteArray& bytes : records) {
        try {
            TRecoveryLogRecord record = DecodeRecord(bytes);
            // operator[] starts a session met for the first time at false.
            bool& known = stated[record.Session];
            known = known || record.Statement.has_value();
            if (!known)
                TLogReader::Malformed();
            decoded.push_back(std::move(record));
        } catch (const TSqliteFailure&) {
            *damaged = true;
            // Stops at the first bad record: the records after it are dropped, and the caller
            // learns it through `damaged`.
            break;
        }
    }
    return decoded;
}

// The log's records written into the store, in one transaction of the caller's: the last
// state of each wallet, in the order of the keys, and each session's last time and statement.
void ApplyRecords(TRecoverySqlite& db, const std::vector<TRecoveryLogRecord>& records, const TRecoveryOwner& owner)
{
    // Keyed by session and then wallet, so a later record overwrites an earlier one and the map's
    // order is the order of the writes; a null pointer marks a removal. The pointers point into
    // `records`, which outlives this function's loops.
    std::map<std::pair<qint64, qint32>, const TRecoveredWallet*> last;
    std::map<qint64, std::pair<qint64, QString>> sessions;
    for (const TRecoveryLogRecord& record : records) {
        for (const TRecoveredWallet& w : record.Upserted)
            last[{record.Session, w.Id}] = &w;
        for (const qint32 key : record.Removed)
            last[{record.Session, key}] = nullptr;
        // Each session keeps the time of its last record and the last statement any of its records
        // carried.
        auto& [time, statement] = sessions[record.Session];
        time = record.RecordedAtMs;
        if (record.Statement)
            statement = *record.Statement;
    }
    sqlite3_stmt* upsert = db.Prepared(UpsertWallet);
    sqlite3_stmt* remove = db.Prepared(DeleteWallet);
    TRowBuffers buffers;
    for (const auto& [key, wallet] : last) {
        if (wallet) {
            BindWallet(upsert, key.first, *wallet, buffers);
            db.Run(upsert);
        } else {
            sqlite3_bind_int64(remove, 1, key.first);
            sqlite3_bind_int(remove, 2, key.second);
            db.Run(remove);
        }
    }
    // One Touch per session, with the time of its last record.
    for (const auto& [session, last] : sessions)
        Touch(db, session, last.second, owner, last.first);
}

TSqliteFailure FailureOf(const TRecoveryLog::TFailure& failure)
{
    return {failure.Code, failure.Text};
}

// `what` (the store, or its action log) at `path` is of format `found`, this program reads `read`.
ERecoveryStoreError OtherVersion(const QString& what, const QString& path, qint64 found, int read)
{
    return ERecoveryStoreError(ERecoveryStoreError::TKind::OtherVersion,
                               QStringLiteral("%1 %2 a été écrit par une autre version du programme (format %3 ; cette version lit le "
                                              "format %4) : il n'est ni lu ni modifié. Les corrections de cette session ne seront "
                                              "pas protégées contre un arrêt brutal.")
                                   .arg(what, QDir::toNativeSeparators(path))
                                   .arg(found)
                                   .arg(read));
}

} // namespace

// --- The store -------------------------------------------------------------------------

QString TRecoveryStore::Folder()
{
    // Every store, lock, file moved aside and archive lives in this one folder, which
    // PruneArchives scans.
    return WindowsPaths::Prefix() + QStringLiteral("/maj-porte-monnaie/corrections");
}

QString TRecoveryStore::FileFor(const TRecoveryOwner& owner)
{
    // The newline keeps the two parts apart in the hashed text.
    const QByteArray key = (owner.WorkstationUser + u'\n' + owner.Database).toUtf8();
    // The hash gives each pair of workstation user and database its own name even when
    // FileNamePart cuts their readable parts short or makes them alike; only its first 16 hex
    // digits are kept.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
    // the database's own file name keeps the store recognisable in a listing
    const QString database = owner.Database.section(QRegularExpression(QStringLiteral("[/\\\\:]")), -1);
    return Folder() + u'/' + FileNamePart(owner.WorkstationUser, 32) + u'-' + FileNamePart(database, 40) + u'-' + hash
        + QStringLiteral(".sqlite");
}

int TRecoveryStore::FormatVersion()
{
    return Version;
}

// Folder, lock, process id in the lock file, then Open. A failure before the lock is held throws
// Unavailable; a lock held by another window throws Busy, with that window's process id when the
// lock file names one.
TRecoveryStore::TRecoveryStore(TRecoveryOwner owner) : FOwner(std::move(owner)), FPath(FileFor(FOwner))
{
    const auto unavailable = [this](const QString& detail) {
        return ERecoveryStoreError(ERecoveryStoreError::TKind::Unavailable,
                                   QStringLiteral("Les corrections ne seront pas protégées contre un arrêt brutal du programme : "
                                                  "impossible d'utiliser le fichier de sauvegarde %1.\nDétail : %2")
                                       .arg(QDir::toNativeSeparators(FPath), detail));
    };
    errno = 0;
    if (!QDir().mkpath(Folder()))
        throw unavailable(errno ? SystemText(errno) : QStringLiteral("dossier impossible à créer"));

    // The lock is a file of its own, so that moving a damaged store aside keeps it.
    const QByteArray lockPath = QFile::encodeName(FPath + QStringLiteral(".lock"));
    FLockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FLockFd < 0)
        throw unavailable(SystemText(errno));
    // LOCK_NB makes a second window fail at once instead of waiting; the lock belongs to the open
    // file, so closing FLockFd releases it.
    if (::flock(FLockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        char holder[32] = {};
        // The holder wrote its process id at the start of the file; at most 31 bytes are read, so
        // the buffer stays NUL-terminated.
        const ssize_t n = ::pread(FLockFd, holder, sizeof holder - 1, 0);
        ::close(FLockFd);
        FLockFd = -1;
        if (error != EWOULDBLOCK)
            throw unavailable(SystemText(error));
        const QString process = n > 0 ? QString::fromLatin1(holder, int(n)).trimmed() : QString();
        throw ERecoveryStoreError(
            ERecoveryStoreError::TKind::Busy,
            QStringLiteral("Les corrections non validées de la base « %1 » sont déjà protégées par une autre fenêtre du programme%2. "
                           "Cette fenêtre-ci ne les reprend pas, et ses propres corrections ne seront pas protégées contre un "
                           "arrêt brutal : validez-les dès que possible.")
                .arg(FOwner.Database, process.isEmpty() ? QString() : QStringLiteral(" (processus %1)").arg(process)));
    }
    // who holds it, for the message of a second window; a full disk leaves it unsaid
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // The file is emptied first, so a shorter id leaves no trailing digits of a longer earlier
    // one.
    if (::ftruncate(FLockFd, 0) == 0 && ::pwrite(FLockFd, pid.constData(), size_t(pid.size()), 0) < 0)
        qCWarning(lcRecovery) << "the lock file does not name its holder:" << SystemText(errno);

    // The destructor does not run after a throw, so the connection and the lock are released here.
    // SQLite failures become Unavailable with their text; other errors from Open, such as another
    // version or another database, pass through unchanged.
    try {
        Open();
    } catch (const TSqliteFailure& failure) {
        FDatabase.reset();
        ::close(FLockFd);
        throw unavailable(failure.Text);
    } catch (...) {
        FDatabase.reset();
        ::close(FLockFd);
        throw;
    }
    // Pruned at each opening, once the store is usable.
    PruneArchives(Folder());
}

TRecoveryStore::~TRecoveryStore()
{
    // a store closed leaves its database whole, for whatever reads it next; what cannot be
    // folded now stays in the log for the next opening
    if (FLog && FDatabase) {
        try {
            // A failed fold throws TSqliteFailure, and the log file then stays where it is.
            FoldLog();
            // empty, it goes, as SQLite's own log does at a clean close
            const QString log = FLog->Path();
            // The log is closed before its file is removed; OpenLog creates it again at the next
            // opening.
            FLog.reset();
            QFile::remove(log);
        } catch (const TSqliteFailure& failure) {
            qCWarning(lcRecovery).noquote() << "fold at close failed:" << failure.Text;
        }
    }
    // Log, then database, then the lock: the lock goes last, so no other window can open files
    // this one still uses.
    FLog.reset();
    FDatabase.reset();
    if (FLockFd >= 0)
        ::close(FLockFd);
}

// At most two attempts: after the first, a foreign or damaged file is moved aside and a fresh
// store is made at the same place; damage found on the second attempt throws as corruption.
void TRecoveryStore::Open()
{
    // Whatever is at the store's place and is not a store of ours in good health goes aside.
    QString damage;
    for (int attempt = 0; attempt < 2; ++attempt) {
        damage.clear();
        try {
            FDatabase = std::make_unique<TRecoverySqlite>(FPath);
            // Waits up to two seconds for a SQLite lock before giving a busy error.
            sqlite3_busy_timeout(FDatabase->Handle(), 2000);
            const qint64 applicationId = FDatabase->Integer("pragma application_id");
            const qint64 version = FDatabase->Integer("pragma user_version");
            // A brand-new file has id 0, version 0 and an empty schema, and only such a file is
            // made into a store; any other file with an id other than ours is foreign.
            if (applicationId == 0 && version == 0 && FDatabase->Integer("select count(*) from sqlite_schema") == 0) {
                // Set outside the transaction because SQLite cannot change the journal mode inside
                // one.
                FDatabase->Execute("pragma journal_mode = wal");
                TRecoverySqlite::TTransaction transaction(*FDatabase);
                FDatabase->Execute(QByteArray("pragma application_id = ") .append(QByteArray::number(ApplicationId)).constData());
                FDatabase->Execute(Schema);
                sqlite3_stmt* owner = FDatabase->Prepared("insert into owner (database, workstation_user) values (?1, ?2)");
                BindString(owner, 1, FOwner.Database);
                BindString(owner, 2, FOwner.WorkstationUser);
                FDatabase->Run(owner);
                FDatabase->Execute(QByteArray("pragma user_version = ").append(QByteArray::number(Version)).constData());
                // Id, schema, owner and user_version commit together, so a crash leaves either an
                // empty file or a whole store.
                transaction.Commit();
            } else if (applicationId != ApplicationId) {
                damage = QStringLiteral("ce n'est pas un fichier de sauvegarde du programme");
            } else if (version != Version) {
                // Another version throws ERecoveryStoreError rather than TSqliteFailure, so the
                // file is neither moved aside nor tried again.
                throw OtherVersion(QStringLiteral("Le fichier de sauvegarde des corrections non validées"), FPath, version, Version);
            } else if (const QString check = FDatabase->Text("pragma quick_check(1)"); check != QStringLiteral("ok")) {
                // the first fault found, without the name of the schema it lies in
                const QStringList lines = check.split(u'\n', Qt::SkipEmptyParts);
                damage = lines.filter(QRegularExpression(QStringLiteral("^(?!\\*\\*\\*)"))).value(0, check);
            }
            if (damage.isEmpty()) {
                // A store of another database at this path is not damage: it is left in place and
                // this session stays unprotected.
                const QString database = FDatabase->Text("select database from owner");
                if (database != FOwner.Database)
                    throw ERecoveryStoreError(
                        ERecoveryStoreError::TKind::OtherDatabase,
                        QStringLiteral("Le fichier de sauvegarde %1 appartient à une autre base de données (« %2 ») : il n'est ni "
                                       "lu ni modifié. Les corrections de cette session ne seront pas protégées contre un arrêt "
                                       "brutal.")
                            .arg(QDir::toNativeSeparators(FPath), database));
                break;
            }
        } catch (const TSqliteFailure& failure) {
            // Only corruption and not-a-database count as damage here; any other failure goes on
            // to the constructor, which reports it.
            if (!failure.IsDamage())
                throw;
            damage = failure.Text;
        }
        if (attempt == 1)
            throw TSqliteFailure{SQLITE_CORRUPT, damage};
        // The connection is closed first, so the files are free to be renamed.
        FDatabase.reset();
        const QString stamped = FPath + QStringLiteral(".endommage-") + Stamp(QDateTime::currentDateTime());
        QString aside = stamped;
        // When a name from the same second is already taken, '-2', then '-3' and so on are added.
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = stamped + QStringLiteral("-%1").arg(n);
        QString reason;
        if (!MoveAside(FPath, aside, &reason))
            throw TSqliteFailure{SQLITE_CANTOPEN,
                                 QStringLiteral("fichier endommagé (%1) impossible à mettre de côté : %2").arg(damage, reason)};
        // The notice is kept in FNotice for the caller, with the damage found and the new name.
        FNotice = QStringLiteral("Le fichier de sauvegarde des corrections non validées était endommagé (%1) : il a été mis de "
                                 "côté sous le nom %2 et une nouvelle sauvegarde a été commencée. Les corrections qu'il contenait ne "
                                 "peuvent pas être reprises.")
                      .arg(damage, QDir::toNativeSeparators(aside));
        qCWarning(lcRecovery).noquote() << "damaged store moved aside:" << aside << damage;
    }

    // A record survives a crash of the program as soon as it returns (the log is in the
    // system's hands); only a crash of the system may take back the last ones since a checkpoint.
    FDatabase->Execute("pragma journal_mode = wal");
    FDatabase->Execute("pragma synchronous = normal");
    // the log is kept at this size after a large action, rather than at its largest
    FDatabase->Execute("pragma journal_size_limit = 8388608");
    OpenLog();
    // after the log's records are in: a session that never reached the store has its key
    FSession = 1 + std::max(FDatabase->Integer("select coalesce(max(id), 0) from session"),
                            FDatabase->Integer("select coalesce(max(session), 0) from wallet"));
}

// Replays the log into the store in one transaction, then either empties the log or, when it was
// damaged, moves it aside and starts a new one. A log of another version throws OtherVersion; a
// log of version 0, no log of ours, counts as damage.
void TRecoveryStore::OpenLog()
{
    const QString path = FPath + QStringLiteral("-actions");
    bool damaged = false;
    std::vector<TRecoveryLogRecord> records;
    try {
        FLog = std::make_unique<TRecoveryLog>(path);
        const TRecoveryLog::TContent content = FLog->Read();
        if (content.Version != 0 && content.Version != TRecoveryLog::FormatVersion())
            throw OtherVersion(QStringLiteral("Le journal des dernières corrections non validées"), path, content.Version,
                               TRecoveryLog::FormatVersion());
        damaged = content.Version == 0 || content.Damaged;
        records = DecodeRecords(content.Records, &damaged);
    } catch (const TRecoveryLog::TFailure& failure) {
        throw FailureOf(failure);
    }
    // What the last sessions recorded since their last fold; a crash between a fold and the
    // log's emptying only writes the same records again.
    if (!records.empty()) {
        TRecoverySqlite::TTransaction transaction(*FDatabase);
        ApplyRecords(*FDatabase, records, FOwner);
        transaction.Commit();
    }
    try {
        // Reset comes only after the commit: a crash before it replays the same records, and
        // ApplyRecords writes them to the same result again.
        if (!damaged) {
            FLog->Reset();
            return;
        }
        // The log is closed before its file is renamed.
        FLog.reset();
        const QString stamped = path + QStringLiteral(".endommage-") + Stamp(QDateTime::currentDateTime());
        QString aside = stamped;
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = stamped + QStringLiteral("-%1").arg(n);
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
            throw TSqliteFailure{SQLITE_CANTOPEN, QStringLiteral("journal endommagé impossible à mettre de côté : %1").arg(SystemText(errno))};
        FLog = std::make_unique<TRecoveryLog>(path);
        const QString notice =
            QStringLiteral("Le journal des dernières corrections non validées était endommagé : il a été mis de côté sous le nom %1. "
                           "Les corrections qui précèdent l'endroit endommagé ont été gardées ; les suivantes ne peuvent pas être "
                           "reprises.")
                .arg(QDir::toNativeSeparators(aside));
        // Added after the store's own notice when Open has already set one.
        FNotice = FNotice.isEmpty() ? notice : FNotice + u'\n' + notice;
        qCWarning(lcRecovery).noquote() << "damaged action log moved aside:" << aside;
    } catch (const TRecoveryLog::TFailure& failure) {
        throw FailureOf(failure);
    }
}

// Turns protection off, so Record refuses every later action until a Rewrite succeeds. Each
// failure is logged, but the warning for the user is built only once per loss of protection.
void TRecoveryStore::Failed(const char* operation, const QString& detail)
{
    qCWarning(lcRecovery).noquote() << operation << "failed:" << detail;
    FProtected = false;
    if (!FWarned) {
        FWarned = true;
        FWarning = QStringLiteral("Les corrections ne sont plus protégées contre un arrêt brutal du programme : impossible d'écrire "
                                  "dans le fichier de sauvegarde %1. Le travail peut continuer ; validez vos corrections dès que "
                                  "possible.\nDétail : %2")
                       .arg(QDir::toNativeSeparators(FPath), detail);
    }
}

// Hands the warning over once and clears it; FWarned stays set, so no new warning is built before
// Rewrite resets it.
QString TRecoveryStore::TakeWarning()
{
    return std::exchange(FWarning, QString());
}

// Only stored: Record logs it in the next record whose statement differs from the last one logged.
void TRecoveryStore::SetSelection(const QString& statement)
{
    FStatement = statement;
}

std::vector<TRecoveryLogRecord> TRecoveryStore::ReadLog(bool* damaged) const
{
    try {
        const TRecoveryLog::TContent content = FLog->Read();
        *damaged = content.Damaged || content.Version != TRecoveryLog::FormatVersion();
        return DecodeRecords(content.Records, damaged);
    } catch (const TRecoveryLog::TFailure& failure) {
        throw FailureOf(failure);
    }
}

void TRecoveryStore::FoldLog()
{
    // Nothing to fold when no record was appended since the last Reset.
    if (FLog->RecordBytes() == 0)
        return;
    QElapsedTimer timer;
    timer.start();
    bool damaged = false;
    const std::vector<TRecoveryLogRecord> records = ReadLog(&damaged);
    // The readable records go in one transaction before the log is emptied, so a failure before
    // Reset leaves the log whole and the fold can be run again.
    TRecoverySqlite::TTransaction transaction(*FDatabase);
    ApplyRecords(*FDatabase, records, FOwner);
    transaction.Commit();
    try {
        FLog->Reset();
    } catch (const TRecoveryLog::TFailure& failure) {
        throw FailureOf(failure);
    }
    // After the log is emptied, the next record must carry the statement again, as DecodeRecords
    // requires of a session's first record.
    FLogStatement.reset();
    // what followed an unreadable record is no longer in the store: the next action writes the
    // whole pending set again
    if (damaged)
        Failed("fold", QStringLiteral("journal des actions %1 illisible").arg(QDir::toNativeSeparators(FLog->Path())));
    qCDebug(lcRecovery) << "folded" << records.size() << "records in" << double(timer.nsecsElapsed()) / 1e6 << "ms";
}

qint64 TRecoveryStore::LogBytes() const
{
    return FLog->RecordBytes();
}

bool TRecoveryStore::Fold()
{
    // the records are safe in the log whatever happens here: a fold that fails is tried again
    try {
        FoldLog();
        return true;
    } catch (const TSqliteFailure& failure) {
        qCWarning(lcRecovery).noquote() << "fold failed:" << failure.Text;
        return false;
    }
}

bool TRecoveryStore::Record(std::span<const TRecoveredWallet> upserted, std::span<const qint32> removed)
{
    // Once protection is lost, nothing is written until Rewrite restores it.
    if (!FProtected)
        return false;
    QElapsedTimer timer;
    timer.start();
    // Actions with more than DirectWallets items, wallets and removals together, go straight into
    // the database instead of the log.
    if (upserted.size() + removed.size() > DirectWallets)
        return RecordDirectly(upserted, removed);
    // The statement is logged when none has been logged since the last fold or when it changed
    // since the last record, after a SetSelection for instance.
    const bool withStatement = !FLogStatement || *FLogStatement != FStatement;
    try {
        // FLogBuffer is kept from one record to the next, and EncodeRecord resizes it to the
        // frame's room before writing.
        EncodeRecord(FLogBuffer, FSession, QDateTime::currentMSecsSinceEpoch(), withStatement ? &FStatement : nullptr, upserted, removed);
        FLog->Append(FLogBuffer);
    } catch (const TRecoveryLog::TFailure& failure) {
        Failed("record", failure.Text);
        return false;
    }
    // Remembered only after the append succeeded, so a failed record does not spare the next one
    // its statement.
    if (withStatement)
        FLogStatement = FStatement;
    qCDebug(lcRecovery) << "recorded" << upserted.size() << "wallets and" << removed.size() << "removals in"
                        << double(timer.nsecsElapsed()) / 1e6 << "ms";
    // Fold's result is not checked: after a failed fold the records stay in the log, and the next
    // record tries again while the log is still past FoldBytes.
    if (FLog->RecordBytes() >= FoldBytes)
        Fold();
    return true;
}

bool TRecoveryStore::RecordDirectly(std::span<const TRecoveredWallet> upserted, std::span<const qint32> removed)
{
    QElapsedTimer timer;
    timer.start();
    try {
        // the log's records first, and the log emptied: read again after a crash, they would
        // otherwise be laid over this action's
        FoldLog();
        TRecoverySqlite::TTransaction transaction(*FDatabase);
        Upsert(*FDatabase, FSession, upserted);
        if (!removed.empty()) {
            sqlite3_stmt* remove = FDatabase->Prepared(DeleteWallet);
            for (const qint32 key : removed) {
                sqlite3_bind_int64(remove, 1, FSession);
                sqlite3_bind_int(remove, 2, key);
                FDatabase->Run(remove);
            }
        }
        // Keeps the session's time and statement current, as a logged record would after its fold.
        Touch(*FDatabase, FSession, FStatement, FOwner, QDateTime::currentMSecsSinceEpoch());
        transaction.Commit();
    } catch (const TSqliteFailure& failure) {
        Failed("record", failure.Text);
        return false;
    }
    qCDebug(lcRecovery) << "recorded" << upserted.size() << "wallets and" << removed.size() << "removals in the database in"
                        << double(timer.nsecsElapsed()) / 1e6 << "ms";
    return true;
}

// Replaces this session's stored wallets with `pending` as a whole; it is the only method that
// turns protection back on after Failed.
bool TRecoveryStore::Rewrite(std::span<const TRecoveredWallet> pending)
{
    try {
        // the log emptied first: its records, read again after a crash, would otherwise be
        // laid over the set written here
        FoldLog();
        TRecoverySqlite::TTransaction transaction(*FDatabase);
        sqlite3_stmt* clear = FDatabase->Prepared(DeleteSessionWallets);
        sqlite3_bind_int64(clear, 1, FSession);
        FDatabase->Run(clear);
        Upsert(*FDatabase, FSession, pending);
        Touch(*FDatabase, FSession, FStatement, FOwner, QDateTime::currentMSecsSinceEpoch());
        transaction.Commit();
    } catch (const TSqliteFailure& failure) {
        Failed("rewrite", failure.Text);
        return false;
    }
    FProtected = true;
    FWarned = false;
    return true;
}

// This session's stored rows, then its log records in order: an upsert replaces the wallet and a
// removal erases it. Damage in the log is ignored here; the records before it still count.
TRecoveredSet TRecoveryStore::Current() const
{
    try {
        static const QByteArray sql = QByteArray(SelectWallets) + "where session = ?1 order by id";
        std::vector<TRow> rows = ReadRows(*FDatabase, sql.constData(), FSession);
        // what the log holds since its last fold, laid over the store's rows
        bool damaged = false;
        const std::vector<TRecoveryLogRecord> records = ReadLog(&damaged);
        std::map<qint32, TRecoveredWallet> wallets;
        for (TRow& row : rows)
            wallets.emplace(row.Wallet.Id, std::move(row.Wallet));
        const TRecoveryLogRecord* last = nullptr;
        std::optional<QString> statement;
        for (const TRecoveryLogRecord& record : records) {
            if (record.Session != FSession)
                continue;
            for (const TRecoveredWallet& w : record.Upserted) {
                TRecoveredWallet& kept = wallets[w.Id] = w;
                if (kept.Deleted)
                    kept.Corrected = {};
            }
            for (const qint32 key : record.Removed)
                wallets.erase(key);
            last = &record;
            if (record.Statement)
                statement = record.Statement;
        }
        rows.clear();
        for (auto& [id, w] : wallets)
            rows.push_back({FSession, std::move(w)});
        TRecoveredSet set;
        set.Summary = Summarize(rows, ReadSessions(*FDatabase), false, FSession);
        // When the log holds records of this session, the time comes from the last of them and the
        // owner texts from FOwner, since the session row is written only when the log is folded.
        if (last) {
            set.Summary.RecordedAt = QDateTime::fromMSecsSinceEpoch(last->RecordedAtMs);
            if (statement)
                set.Summary.Statement = *statement;
            set.Summary.Database = FOwner.Database;
            set.Summary.Account = FOwner.Account;
            set.Summary.WorkstationUser = FOwner.WorkstationUser;
        }
        set.Wallets.reserve(rows.size());
        for (TRow& row : rows)
            set.Wallets.push_back(std::move(row.Wallet));
        return set;
    } catch (const TSqliteFailure& failure) {
        throw ERecoveryStoreError(ERecoveryStoreError::TKind::Unavailable,
                                  QStringLiteral("Impossible de relire le fichier de sauvegarde %1.\nDétail : %2")
                                      .arg(QDir::toNativeSeparators(FPath), failure.Text));
    }
}

// Rows of every other session, newest session first for each key, so that LastOfEachKey keeps each
// wallet's latest version; the summary takes the latest earlier session.
TRecoveredSet TRecoveryStore::Recovered() const
{
    try {
        static const QByteArray sql = QByteArray(SelectWallets) + "where session <> ?1 order by id, session desc";
        std::vector<TRow> rows = LastOfEachKey(ReadRows(*FDatabase, sql.constData(), FSession));
        TRecoveredSet set;
        set.Summary = Summarize(rows, ReadSessions(*FDatabase), true, FSession);
        set.Wallets.reserve(rows.size());
        for (TRow& row : rows)
            set.Wallets.push_back(std::move(row.Wallet));
        return set;
    } catch (const TSqliteFailure& failure) {
        throw ERecoveryStoreError(ERecoveryStoreError::TKind::Unavailable,
                                  QStringLiteral("Impossible de relire les corrections non validées du fichier de sauvegarde "
                                                 "%1.\nDétail : %2")
                                      .arg(QDir::toNativeSeparators(FPath), failure.Text));
    }
}

TRecoverySummary TRecoveryStore::RecoveredSummary() const
{
    try {
        // the keys and deletions only: the offer needs no amount
        sqlite3_stmt* statement = FDatabase->Prepared("select id, deleted from wallet where session <> ?1 order by id, session desc");
        sqlite3_bind_int64(statement, 1, FSession);
        std::vector<TRow> rows;
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            const qint32 id = sqlite3_column_int(statement, 0);
            // Same rule as LastOfEachKey: rows come by id and then newest session, so only the
            // first row of each id counts.
            if (!rows.empty() && rows.back().Wallet.Id == id)
                continue;
            TRow& row = rows.emplace_back();
            row.Wallet.Id = id;
            row.Wallet.Deleted = sqlite3_column_int(statement, 1) != 0;
        }
        sqlite3_reset(statement);
        FDatabase->Check(code);
        return Summarize(rows, ReadSessions(*FDatabase), true, FSession);
    } catch (const TSqliteFailure& failure) {
        throw ERecoveryStoreError(ERecoveryStoreError::TKind::Unavailable,
                                  QStringLiteral("Impossible de relire les corrections non validées du fichier de sauvegarde "
                                                 "%1.\nDétail : %2")
                                      .arg(QDir::toNativeSeparators(FPath), failure.Text));
    }
}

// Every other session's wallets and sessions go in one transaction, so a failure removes nothing;
// `reason` may be null.
bool TRecoveryStore::ForgetRecovered(QString* reason)
{
    try {
        TRecoverySqlite::TTransaction transaction(*FDatabase);
        sqlite3_stmt* wallets = FDatabase->Prepared("delete from wallet where session <> ?1");
        sqlite3_bind_int64(wallets, 1, FSession);
        FDatabase->Run(wallets);
        sqlite3_stmt* sessions = FDatabase->Prepared("delete from session where id <> ?1");
        sqlite3_bind_int64(sessions, 1, FSession);
        FDatabase->Run(sessions);
        transaction.Commit();
        return true;
    } catch (const TSqliteFailure& failure) {
        // this session's rows are untouched: its protection stands
        qCWarning(lcRecovery).noquote() << "forget failed:" << failure.Text;
        if (reason)
            *reason = failure.Text;
        return false;
    }
}

// Writes the wallets recovered from earlier sessions to a CSV archive beside the store, then
// forgets them. If the archive cannot be written nothing is forgotten; if forgetting fails, the
// archive stays and the corrections are offered again.
QString TRecoveryStore::ArchiveRecovered()
{
    std::vector<TRow> rows;
    std::vector<TSessionRow> sessions;
    try {
        static const QByteArray sql = QByteArray(SelectWallets) + "where session <> ?1 order by id, session desc";
        rows = LastOfEachKey(ReadRows(*FDatabase, sql.constData(), FSession));
        sessions = ReadSessions(*FDatabase);
    } catch (const TSqliteFailure& failure) {
        throw ERecoveryStoreError(ERecoveryStoreError::TKind::Unavailable,
                                  QStringLiteral("Impossible de relire les corrections non validées du fichier de sauvegarde "
                                                 "%1 : elles n'ont pas été archivées.\nDétail : %2")
                                      .arg(QDir::toNativeSeparators(FPath), failure.Text));
    }

    // each wallet with the time, account and statement of the session that recorded it
    QByteArray content = TJournal::Opening();
    for (const TSessionRow& session : sessions) {
        QList<TJournalEntry> entries;
        // All rows are scanned once per session, and each session keeps only its own wallets.
        for (const TRow& row : rows) {
            if (row.Session != session.Id)
                continue;
            const TRecoveredWallet& w = row.Wallet;
            TJournalEntry entry;
            entry.WalletId = w.Id;
            entry.Nom = w.Nom;
            entry.Prenom = w.Prenom;
            entry.Service = w.Service;
            entry.SousService = w.SousService;
            // Absent values leave the entry's fields unset; amounts are wrapped in a QVariant only
            // when present.
            if (w.Annee)
                entry.Annee = *w.Annee;
            if (w.Trimestre)
                entry.Trimestre = *w.Trimestre;
            if (!w.Badge.isNull())
                entry.Badge = w.Badge;
            entry.Deleted = w.Deleted;
            for (size_t i = 0; i < 3; ++i) {
                if (w.Loaded[i])
                    entry.Before[i] = QVariant::fromValue(*w.Loaded[i]);
                if (w.Corrected[i])
                    entry.After[i] = QVariant::fromValue(*w.Corrected[i]);
            }
            entries.append(entry);
        }
        content += TJournal::Lines({QDateTime::fromMSecsSinceEpoch(session.RecordedAtMs), session.WorkstationUser, session.Account,
                                    session.Database},
                                   entries);
    }

    // The store's name without '.sqlite', then '-abandon-' and the time: the pattern PruneArchives
    // deletes after ArchiveDays.
    const QString base = FPath.chopped(int(QStringLiteral(".sqlite").size())) + QStringLiteral("-abandon-")
        + Stamp(QDateTime::currentDateTime());
    QString archive = base + QStringLiteral(".csv");
    for (int n = 2; QFileInfo::exists(archive); ++n)
        archive = base + QStringLiteral("-%1.csv").arg(n);
    QString reason;
    if (!LocalFiles::Replace(archive, content, false, &reason))
        throw Exception(QStringLiteral("Impossible d'écrire l'archive des corrections abandonnées %1 : %2. Les corrections "
                                       "retrouvées sont conservées.")
                            .arg(QDir::toNativeSeparators(archive), reason));
    // Forgotten only after the archive is written, so a failure leaves the corrections both
    // archived and still in the store.
    if (!ForgetRecovered(&reason))
        throw Exception(QStringLiteral("Les corrections abandonnées ont été archivées dans %1, mais n'ont pas pu être retirées du "
                                       "fichier de sauvegarde : elles seront proposées de nouveau.\nDétail : %2")
                            .arg(QDir::toNativeSeparators(archive), reason));
    PruneArchives(Folder());
    return archive;
}
