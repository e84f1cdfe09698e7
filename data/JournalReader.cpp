#include "data/JournalReader.h"

#include "platform/errors/Exception.h"
#include "platform/values/Bcd.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define TERVANE_JOURNAL_VECTORS 1
#endif

namespace {

using std::string_view;

constexpr int FieldsWithoutBadge = 19;
constexpr int FieldsWithBadge = 20;
constexpr int DateTimeLength = 20; // "dd/MM/yyyy;HH:mm:ss;"
// The wallet's id is the sixth field; the three between it and the date and time (workstation
// user, account, database) are the same on every line of a commit: the scan compares them in
// one go, up to this length.
constexpr int MaxPrefix = 256;
// Read a piece at a time, and scanned at once while it is still in the processor's cache.
constexpr qsizetype PieceSize = 256 * 1024;
// The vector loads of the scan read past the data by at most this much.
constexpr qsizetype Slack = MaxPrefix + DateTimeLength + 64;

[[noreturn]] void ReadFailed(const QString& file, int error)
{
    throw Exception(QStringLiteral("Impossible de lire le journal %1 : %2").arg(file, QString::fromLocal8Bit(std::strerror(error))));
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// "dd/dd/dddd;dd:dd:dd;" at `p`: the start of a line that TJournal wrote.
bool StartsRecord(const char* p, const char* end)
{
    if (end - p < DateTimeLength)
        return false;
    static constexpr char Shape[] = "00/00/0000;00:00:00;";
    for (int i = 0; i < DateTimeLength; ++i)
        if (Shape[i] == '0' ? !IsDigit(p[i]) : p[i] != Shape[i])
            return false;
    return true;
}

/// The day of "dd/MM/yyyy" at `p` as yyyymmdd, to compare days; -1 when it is no day.
int DayNumber(const char* p)
{
    const auto two = [](const char* q) { return (q[0] - '0') * 10 + (q[1] - '0'); };
    const int day = two(p), month = two(p + 3), year = two(p + 6) * 100 + two(p + 8);
    if (!QDate(year, month, day).isValid())
        return -1;
    return year * 10000 + month * 100 + day;
}

int DayNumber(QDate date)
{
    return date.year() * 10000 + date.month() * 100 + date.day();
}

template <typename T>
std::optional<T> Integer(string_view text)
{
    T value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

/// The fields of one record and where it ends. Unquoted fields point into the file's bytes;
/// quoted ones are unescaped into `Owned`.
struct TFields {
    std::vector<string_view> Views;
    std::vector<std::string> Owned;
    const char* End = nullptr;
    bool Whole = false;
};

/// Splits the record at `p` in the journal's dialect. A quoted field may hold a line break,
/// unless the next line starts a record: then the quote was left open by an append cut short,
/// and the record ends there, damaged. A record that reaches `end` without its line end is
/// half-written.
void Split(const char* p, const char* end, TFields& out)
{
    out.Views.clear();
    out.Owned.clear();
    out.Owned.reserve(FieldsWithBadge + 1);
    out.Whole = false;
    const auto damagedAt = [&](const char* q) {
        const void* nl = std::memchr(q, '\n', size_t(end - q));
        out.End = nl ? static_cast<const char*>(nl) + 1 : end;
    };
    for (;;) {
        if (p < end && *p == '"') {
            std::string text;
            ++p;
            for (;;) {
                if (p >= end) {
                    out.End = end;
                    return;
                }
                if (*p == '"') {
                    if (p + 1 < end && p[1] == '"') {
                        text.push_back('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                if (*p == '\n' && StartsRecord(p + 1, end)) {
                    out.End = p + 1;
                    return;
                }
                text.push_back(*p++);
            }
            if (out.Owned.size() == out.Owned.capacity())
                return damagedAt(p); // far more fields than a record has
            out.Owned.push_back(std::move(text));
            out.Views.push_back(out.Owned.back());
        } else {
            const char* start = p;
            while (p < end && *p != ';' && *p != '\n' && *p != '"')
                ++p;
            if (p < end && *p == '"')
                return damagedAt(p); // a quote inside a field that was not quoted
            string_view field(start, size_t(p - start));
            if (p < end && *p == '\n' && !field.empty() && field.back() == '\r')
                field.remove_suffix(1);
            out.Views.push_back(field);
        }
        if (p >= end) {
            out.End = end; // no line end: half-written
            return;
        }
        if (*p == ';') {
            ++p;
            continue;
        }
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            ++p;
        if (*p != '\n')
            return damagedAt(p); // text after a closing quote
        out.End = p + 1;
        out.Whole = true;
        return;
    }
}

bool Utf8(string_view bytes, QString* text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return !decoder.hasError();
}

/// An amount as TJournal writes it; an empty field is a null.
bool Amount(string_view field, QVariant* value)
{
    if (field.empty()) {
        *value = QVariant();
        return true;
    }
    const std::optional<TBcd> amount = TBcd::Parse(QString::fromLatin1(field.data(), qsizetype(field.size())), 2, 18);
    if (!amount)
        return false;
    *value = QVariant::fromValue(*amount);
    return true;
}

bool OptionalInteger(string_view field, QVariant* value)
{
    if (field.empty()) {
        *value = QVariant();
        return true;
    }
    const std::optional<qint64> number = Integer<qint64>(field);
    if (!number)
        return false;
    *value = *number;
    return true;
}

std::optional<TJournalRecord> Decode(const std::vector<string_view>& f)
{
    if (f.size() != FieldsWithoutBadge && f.size() != FieldsWithBadge)
        return std::nullopt;
    TJournalRecord r;
    const QDate date = QDate::fromString(QString::fromLatin1(f[0].data(), qsizetype(f[0].size())), QStringLiteral("dd/MM/yyyy"));
    const QTime time = QTime::fromString(QString::fromLatin1(f[1].data(), qsizetype(f[1].size())), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    r.Context.When = QDateTime(date, time);
    const std::optional<qint32> id = Integer<qint32>(f[5]);
    TJournalEntry& e = r.Entry;
    if (!id || !Utf8(f[2], &r.Context.WorkstationUser) || !Utf8(f[3], &r.Context.DatabaseAccount) || !Utf8(f[4], &r.Context.Database)
        || !Utf8(f[6], &e.Nom) || !Utf8(f[7], &e.Prenom) || !Utf8(f[8], &e.Service) || !Utf8(f[9], &e.SousService)
        || !OptionalInteger(f[10], &e.Annee) || !OptionalInteger(f[11], &e.Trimestre))
        return std::nullopt;
    e.WalletId = *id;
    if (f[12] == "suppression")
        e.Deleted = true;
    else if (f[12] != "modification")
        return std::nullopt;
    for (size_t a = 0; a < 3; ++a) {
        if (!Amount(f[13 + 2 * a], &e.Before[a]) || !Amount(f[14 + 2 * a], &e.After[a]))
            return std::nullopt;
        // a deleted wallet holds nothing after
        if (e.Deleted && e.After[a].isValid())
            return std::nullopt;
    }
    if (f.size() == FieldsWithBadge && !OptionalInteger(f[19], &e.Badge))
        return std::nullopt;
    return r;
}

std::atomic<TJournalReader::TScan> ScanKind = TJournalReader::TScan::Widest;

/// What one reading looks for.
struct TQuery {
    bool History = false;
    // a period: days as yyyymmdd
    int FirstDay = 0;
    int LastDay = 0;
    // a wallet
    qint32 WalletId = 0;
    QString Database;
    std::string IdText;
};

/// One file read: its corrections and damaged lines, in the order of the file.
struct TFileResult {
    QList<TJournalRecord> Records;
    QList<TJournalDamage> Damaged;
};

/// The file's bytes a piece at a time.
class TFile {
public:
    explicit TFile(const QString& path) : FPath(path)
    {
        FFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (FFd < 0)
            ReadFailed(path, errno);
    }
    ~TFile() { ::close(FFd); }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    /// Up to `count` bytes at `to`; 0 at the end.
    qsizetype Read(char* to, qsizetype count)
    {
        for (;;) {
            const ssize_t n = ::read(FFd, to, size_t(count));
            if (n >= 0)
                return n;
            if (errno != EINTR)
                ReadFailed(FPath, errno);
        }
    }

private:
    QString FPath;
    int FFd = -1;
};

class TFileScan;

#if TERVANE_JOURNAL_VECTORS
// The vector operations of the scan, on 64 bytes at a time: masks of line feeds and
// separators, and the comparison of the prefix. SSE2, which every x86-64 processor has, and
// AVX2, chosen at run time where the processor has it.
struct TSse2 {
    static uint64_t Mask(const char* p, char c)
    {
        const __m128i v = _mm_set1_epi8(c);
        uint64_t m = 0;
        for (int k = 0; k < 4; ++k)
            m |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), v))))
                << (16 * k);
        return m;
    }
    static bool Same(const char* p, const char* pattern, int length)
    {
        for (int at = 0; at < length; at += 16) {
            const unsigned equal = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)),
                                                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + at)))));
            const int left = length - at;
            const unsigned needed = left >= 16 ? 0xFFFFu : (1u << left) - 1;
            if ((equal & needed) != needed)
                return false;
        }
        return true;
    }
};

struct TAvx2 {
    [[gnu::target("avx2,popcnt,bmi")]] static uint64_t Mask(const char* p, char c)
    {
        const __m256i v = _mm256_set1_epi8(c);
        const uint64_t low = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), v)));
        const uint64_t high = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), v)));
        return low | high << 32;
    }
    [[gnu::target("avx2,popcnt,bmi")]] static bool Same(const char* p, const char* pattern, int length)
    {
        for (int at = 0; at < length; at += 32) {
            const uint32_t equal = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at)), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pattern + at)))));
            const int left = length - at;
            const uint32_t needed = left >= 32 ? 0xFFFFFFFFu : (1u << left) - 1;
            if ((equal & needed) != needed)
                return false;
        }
        return true;
    }
};

/// Digits at `p` followed by ';' (16 bytes readable): their number, or 0.
inline int IdDigits(const char* p)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned digits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)))));
    const unsigned separators = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(';'))));
    const int n = __builtin_ctz(~digits | 0x10000u);
    return n > 0 && n < 16 && (separators >> n & 1) ? n : 0;
}
#endif

/// Reads one file for one query.
class TFileScan {
public:
    TFileScan(const TQuery& query, QString fileName, TFileResult& out) : FQuery(query), FFileName(std::move(fileName)), FOut(out)
    {
        std::memset(FPrefixes, 0, sizeof FPrefixes);
    }

    void Run(const QString& path)
    {
        TFile file(path);
        qsizetype capacity = PieceSize * 2 + Slack;
        std::unique_ptr<char[]> buffer(new char[size_t(capacity)]);
        // the vector loads may look at the slack: never at bytes nobody wrote
        std::memset(buffer.get(), 0, size_t(capacity));
        qsizetype have = 0;
        bool start = true;
        for (bool atEnd = false; !atEnd;) {
            if (capacity - Slack - have < PieceSize) {
                const qsizetype larger = std::max(capacity * 2, have + PieceSize + Slack);
                std::unique_ptr<char[]> grown(new char[size_t(larger)]);
                std::memcpy(grown.get(), buffer.get(), size_t(have));
                std::memset(grown.get() + have, 0, size_t(larger - have));
                buffer = std::move(grown);
                capacity = larger;
            }
            const qsizetype n = file.Read(buffer.get() + have, PieceSize);
            atEnd = n == 0;
            have += n;
            const char* begin = buffer.get();
            const char* end = begin + have;
            if (start) {
                if (have < 3 && !atEnd)
                    continue;
                if (have >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
                    begin += 3;
                start = false;
            }
            const char* cut = atEnd ? end : LastRecordStart(begin, end);
            Lines(begin, cut, atEnd);
            have = end - cut;
            std::memmove(buffer.get(), cut, size_t(have));
        }
    }

private:
    /// Where the pieces are cut: before the last complete line that starts a record, so that a
    /// piece holds whole records and the lines that continue them. `begin` when there is none.
    static const char* LastRecordStart(const char* begin, const char* end)
    {
        const void* last = memrchr(begin, '\n', size_t(end - begin));
        const char* lineEnd = last ? static_cast<const char*>(last) : nullptr;
        while (lineEnd) {
            const void* before = memrchr(begin, '\n', size_t(lineEnd - begin));
            const char* lineStart = before ? static_cast<const char*>(before) + 1 : begin;
            if (lineStart == begin)
                return begin;
            if (StartsRecord(lineStart, end))
                return lineStart;
            lineEnd = static_cast<const char*>(before);
        }
        return begin;
    }

    void Lines(const char* begin, const char* end, bool final)
    {
        FRecord = nullptr;
        const char* p = begin;
#if TERVANE_JOURNAL_VECTORS
        if (FQuery.History) {
            static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
            const TJournalReader::TScan kind = ScanKind.load(std::memory_order_relaxed);
            if (kind == TJournalReader::TScan::Widest && avx2)
                p = ScanAvx2(p, end, final);
            else if (kind != TJournalReader::TScan::Lines)
                p = ScanSse2(p, end, final);
        }
#endif
        while (p < end)
            p = Step(p, end, final);
    }

#if TERVANE_JOURNAL_VECTORS
    [[gnu::flatten, gnu::target("avx2,popcnt,bmi")]] const char* ScanAvx2(const char* begin, const char* end, bool final)
    {
        return Scan<TAvx2>(begin, end, final);
    }
    [[gnu::flatten]] const char* ScanSse2(const char* begin, const char* end, bool final) { return Scan<TSse2>(begin, end, final); }

    /// The history's scan, 64 bytes at a time: a line is passed over without being decoded
    /// when it is plainly another wallet's: a date and time, the prefix of the lines before,
    /// an id field of digits that are not the wallet's, and the separators of a whole line. A
    /// quote does not matter: the wallet is read where it is, after fields compared byte for
    /// byte, and a line that a quoted line break continues goes to Step, which finds the
    /// record it belongs to. The separators tell a line that an append went on behind, cut
    /// short: it has at least five too many. Anything else goes to Step. Returns where it
    /// stopped, a line start.
    template <typename V>
    const char* Scan(const char* begin, const char* end, bool final)
    {
        const char* line = begin;
        int carriedSeparators = 0;
        const int wantedLength = int(FQuery.IdText.size());
        char wanted[16] = {};
        std::memcpy(wanted, FQuery.IdText.data(), std::min<size_t>(FQuery.IdText.size(), 15));
        for (const char* p = begin; end - p >= 64; p += 64) {
            uint64_t feeds = V::Mask(p, '\n');
            const uint64_t separators = V::Mask(p, ';');
            uint64_t done = 0;
            while (feeds) {
                const int i = __builtin_ctzll(feeds);
                feeds &= feeds - 1;
                const uint64_t upTo = i == 63 ? ~uint64_t(0) : (uint64_t(2) << i) - 1;
                const uint64_t in = upTo & ~done;
                done = upTo;
                const char* next = p + i + 1;
                const int lineSeparators = carriedSeparators + __builtin_popcountll(separators & in);
                carriedSeparators = 0;
                if (next <= line)
                    continue; // inside a record that Step has read
                if (FieldCount(lineSeparators + 1) && line[2] == '/' && line[5] == '/' && line[10] == ';' && line[19] == ';'
                    && KnownPrefix<V>(line + DateTimeLength)) {
                    const char* id = line + DateTimeLength + FPrefixLength[FCurrent];
                    const int digits = IdDigits(id);
                    if (digits > 0 && !(digits == wantedLength && SameId(id, wanted, digits))) {
                        FRecord = line;
                        ++FLine;
                        line = next;
                        continue;
                    }
                }
                // Step stops inside the line when an append went on behind one cut short
                do
                    line = Step(line, end, final);
                while (line < next);
            }
            carriedSeparators += __builtin_popcountll(separators & ~done);
        }
        return line;
    }
#endif

#if TERVANE_JOURNAL_VECTORS
    /// Whether the line's prefix is one of those kept; the current one is then that one.
    template <typename V>
    bool KnownPrefix(const char* p)
    {
        if (FPrefixLength[FCurrent] > 0 && V::Same(p, FPrefixes[FCurrent], FPrefixLength[FCurrent]))
            return true;
        for (int k = 0; k < Prefixes; ++k) {
            if (k != FCurrent && FPrefixLength[k] > 0 && V::Same(p, FPrefixes[k], FPrefixLength[k])) {
                FCurrent = k;
                return true;
            }
        }
        return false;
    }

    /// Whether the `digits` digits at `id` are the wanted ones (16 bytes readable at both).
    static bool SameId(const char* id, const char* wanted, int digits)
    {
        const unsigned equal = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(id)),
                                                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(wanted)))));
        const unsigned needed = (1u << digits) - 1;
        return (equal & needed) == needed;
    }
#endif

    void KeepPrefix(const char* p, int length)
    {
        for (int k = 0; k < Prefixes; ++k) {
            if (FPrefixLength[k] == length && std::memcmp(FPrefixes[k], p, size_t(length)) == 0) {
                FCurrent = k;
                return;
            }
        }
        FCurrent = FOldest;
        FOldest = (FOldest + 1) % Prefixes;
        std::memset(FPrefixes[FCurrent], 0, sizeof FPrefixes[FCurrent]);
        std::memcpy(FPrefixes[FCurrent], p, size_t(length));
        FPrefixLength[FCurrent] = length;
    }

    /// The line (or record) at `p`, fully: skipped, damaged, or taken. Returns where the next
    /// one starts.
    [[gnu::noinline]] const char* Step(const char* p, const char* end, bool final)
    {
        const void* feed = std::memchr(p, '\n', size_t(end - p));
        const char* lineEnd = feed ? static_cast<const char*>(feed) + 1 : end;
        const qint64 line = FLine;
        string_view text(p, size_t((feed ? static_cast<const char*>(feed) : end) - p));
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        if (text.empty()) {
            if (feed)
                ++FLine;
            return lineEnd;
        }
        if (!StartsRecord(p, end)) {
            if (IsTitles(text)) {
                ++FLine;
                return lineEnd;
            }
            // a line break inside a quoted field of the record before
            if (FRecord) {
                TFields before;
                Split(FRecord, end, before);
                if (before.End > p)
                    return Past(p, before.End);
            }
            // the end of an append cut short, and the next one on the same line
            Damaged(line);
            if (const char* behind = Behind(p + 1, lineEnd, end))
                return behind;
            return Past(p, lineEnd);
        }
        FRecord = p;
        if (!feed && !final)
            return Past(p, lineEnd); // cannot happen: pieces hold whole lines
        // the common line, without quotes, looked at before anything is decoded
        if (feed) {
            int separators = 0;
            bool quoted = false;
            const char* fifth = nullptr;
            for (const char* q = p; q < lineEnd; ++q) {
                if (*q == ';' && ++separators == 5)
                    fifth = q;
                quoted = quoted || *q == '"';
            }
            if (!quoted && FieldCount(separators + 1)) {
                const qsizetype prefix = fifth + 1 - (p + DateTimeLength);
                if (prefix > 0 && prefix <= MaxPrefix)
                    KeepPrefix(p + DateTimeLength, int(prefix));
                if (!Selected(p, fifth + 1))
                    return Past(p, lineEnd);
            }
        }
        TFields fields;
        Split(p, end, fields);
        if (!fields.Whole || !FieldCount(qsizetype(fields.Views.size()))) {
            // an append cut short, and the next one on the same line: the line behind the cut
            const char* behind = Behind(p + DateTimeLength, std::min(fields.End, lineEnd), end);
            if (Matters(p, behind ? behind : fields.End))
                Damaged(line);
            return behind ? behind : Past(p, fields.End);
        }
        if (Selected(fields)) {
            std::optional<TJournalRecord> record = Decode(fields.Views);
            if (!record)
                Damaged(line);
            else if (!FQuery.History || record->Context.Database.compare(FQuery.Database, Qt::CaseInsensitive) == 0)
                FOut.Records.append(std::move(*record));
        }
        return Past(p, fields.End);
    }

    /// A record that starts inside a line, between `from` and `to`: what an append wrote after
    /// one that was cut short.
    static const char* Behind(const char* from, const char* to, const char* end)
    {
        for (const char* q = from; q + DateTimeLength <= to; ++q)
            if (q[-1] != '\n' && StartsRecord(q, end))
                return q;
        return nullptr;
    }

    /// Counts the lines from `p` to `to`, where the next one starts.
    const char* Past(const char* p, const char* to)
    {
        FLine += std::count(p, to, '\n');
        return to;
    }

    /// Whether a whole line without quotes is one the query wants: `id` is where its sixth
    /// field starts.
    bool Selected(const char* p, const char* id) const
    {
        if (FQuery.History) {
            const void* after = std::memchr(id, ';', 16);
            return !after || MayBeWanted(string_view(id, size_t(static_cast<const char*>(after) - id)));
        }
        const int day = DayNumber(p);
        return day < 0 || (day >= FQuery.FirstDay && day <= FQuery.LastDay);
    }

    bool Selected(const TFields& fields) const
    {
        if (FQuery.History)
            return MayBeWanted(fields.Views[5]);
        const int day = DayNumber(fields.Views[0].data());
        return fields.Views[0].size() != 10 || day < 0 || (day >= FQuery.FirstDay && day <= FQuery.LastDay);
    }

    /// Whether the wallet of an id field is the one looked for, or cannot be told: the record
    /// is then decoded, and a wallet that is no number makes it damaged.
    bool MayBeWanted(string_view id) const { return id == FQuery.IdText || !Integer<qint32>(id); }

    /// Whether a damaged record from `p` to `end` may be one the query wants: unless its date
    /// (a period) or its wallet (a history) can be read and is another.
    bool Matters(const char* p, const char* end) const
    {
        if (!FQuery.History) {
            const int day = DayNumber(p);
            return day < 0 || (day >= FQuery.FirstDay && day <= FQuery.LastDay);
        }
        // the sixth field, when nothing before it is quoted
        const char* q = p;
        for (int field = 0; field < 5; ++field) {
            const void* separator = std::memchr(q, ';', size_t(end - q));
            if (!separator || std::memchr(q, '"', size_t(static_cast<const char*>(separator) - q)))
                return true;
            q = static_cast<const char*>(separator) + 1;
        }
        const char* digits = q;
        while (q < end && IsDigit(*q))
            ++q;
        if (q == digits || q >= end || *q != ';')
            return true;
        return string_view(digits, size_t(q - digits)) == FQuery.IdText;
    }

    /// A line of titles; the current ones say that every line below has its badge.
    bool IsTitles(string_view text)
    {
        static const QByteArray titles = TJournal::Titles().join(u';').toUtf8();
        static const QByteArray older = TJournal::TitlesWithoutBadge().join(u';').toUtf8();
        const auto same = [&](const QByteArray& t) { return text == string_view(t.constData(), size_t(t.size())); };
        if (same(titles)) {
            FWithBadge = true;
            return true;
        }
        return same(older);
    }

    /// Whether a line of that many fields may be whole: a file begun since the badge was
    /// journalled has no line without it.
    bool FieldCount(qsizetype fields) const { return fields == FieldsWithBadge || (fields == FieldsWithoutBadge && !FWithBadge); }

    void Damaged(qint64 line) { FOut.Damaged.append({FFileName, line}); }

    const TQuery& FQuery;
    QString FFileName;
    TFileResult& FOut;
    qint64 FLine = 1;
    /// The start of the last line that started a record, in the current piece.
    const char* FRecord = nullptr;
    /// Workstation user, account and database of the last lines without quotes, with their
    /// separators: the lines of a few workstations' commits, which alternate.
    static constexpr int Prefixes = 4;
    alignas(32) char FPrefixes[Prefixes][MaxPrefix + 64];
    int FPrefixLength[Prefixes] = {};
    int FCurrent = 0;
    int FOldest = 0;
    bool FWithBadge = false;
};

std::atomic<int> ThreadCount = 0;

/// The files read for one query, each on its own, on as many threads as the processor runs
/// at once: a year of journals is a dozen files. Their findings in the order of the files.
TJournalReading ScanFiles(const TQuery& query, const QStringList& paths)
{
    std::vector<TFileResult> results(size_t(paths.size()));
    std::vector<std::exception_ptr> errors(size_t(paths.size()));
    std::atomic<qsizetype> next = 0;
    const auto work = [&] {
        for (qsizetype i = next++; i < paths.size(); i = next++) {
            try {
                TFileScan(query, QFileInfo(paths[i]).fileName(), results[size_t(i)]).Run(paths[i]);
            } catch (...) {
                errors[size_t(i)] = std::current_exception();
            }
        }
    };
    const int wanted = ThreadCount.load() > 0 ? ThreadCount.load() : int(std::thread::hardware_concurrency());
    const int threads = int(std::clamp<qsizetype>(wanted, 1, paths.size()));
    {
        std::vector<std::jthread> helpers;
        for (int t = 1; t < threads; ++t)
            helpers.emplace_back(work);
        work();
    }
    TJournalReading reading;
    for (size_t i = 0; i < results.size(); ++i) {
        if (errors[i])
            std::rethrow_exception(errors[i]);
        reading.Records.append(std::move(results[i].Records));
        reading.Damaged.append(std::move(results[i].Damaged));
    }
    return reading;
}

} // namespace

QString TJournalReader::LocalFolder() const
{
    return TJournal(FFolder).LocalFolder();
}

QStringList TJournalReader::Files() const
{
    static const QRegularExpression name(QStringLiteral("^journal-\\d{4}-\\d{2}\\.csv$"));
    const QDir folder(LocalFolder());
    QStringList files;
    for (const QString& file : folder.entryList({QStringLiteral("journal-*.csv")}, QDir::Files, QDir::Name))
        if (name.match(file).hasMatch())
            files.append(folder.filePath(file));
    return files;
}

void TJournalReader::UseScan(TScan scan)
{
    ScanKind = scan;
}

void TJournalReader::UseThreads(int threads)
{
    ThreadCount = threads;
}

TJournalReading TJournalReader::Period(QDate first, QDate last) const
{
    TJournalReading reading;
    if (!first.isValid() || !last.isValid() || first > last)
        return reading;
    TQuery query;
    query.FirstDay = DayNumber(first);
    query.LastDay = DayNumber(last);
    const TJournal journal(FFolder);
    QStringList paths;
    for (QDate month(first.year(), first.month(), 1); month <= last; month = month.addMonths(1)) {
        const QString path = journal.LocalFileFor(month);
        if (QFileInfo::exists(path))
            paths.append(path);
    }
    reading = ScanFiles(query, paths);
    // two workstations' clocks may disagree a little: the order of the files is the order of the appends
    std::stable_sort(reading.Records.begin(), reading.Records.end(),
                     [](const TJournalRecord& a, const TJournalRecord& b) { return a.Context.When < b.Context.When; });
    return reading;
}

TJournalReading TJournalReader::History(qint32 walletId, const QString& database) const
{
    TQuery query;
    query.History = true;
    query.WalletId = walletId;
    query.Database = database;
    query.IdText = std::to_string(walletId);
    TJournalReading reading = ScanFiles(query, Files());
    std::reverse(reading.Records.begin(), reading.Records.end());
    std::stable_sort(reading.Records.begin(), reading.Records.end(),
                     [](const TJournalRecord& a, const TJournalRecord& b) { return a.Context.When > b.Context.When; });
    return reading;
}
