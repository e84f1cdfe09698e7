/*
 * Writes a dataset's records to a CSV file that replaces the target only when committed. ExportCsv
 * opens the atomic file and either hands it to ExportWithLoadedValues, which adds loaded values,
 * differences, a pending-correction column and lines for deleted rows, or writes plain lines
 * itself, reading stored values directly and formatting integers, decimals and Windows-1252 texts
 * without building a QString. Both paths write through TWriter, whose buffer goes to the file
 * whenever a finished record leaves it at a megabyte or more, and once more before Commit. Open,
 * write and commit failures raise EExportError; progress returning false stops the export before
 * Commit.
 */
#include "platform/dataset/DataSetExport.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/errors/Exception.h"
#include "platform/paths/LocalFiles.h"
#include "platform/text/Csv.h"
#include "platform/text/Win1252.h"
#include "platform/values/Bcd.h"

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

EExportError::EExportError(const QString& localPath, const QString& reason)
    : Exception(QStringLiteral("Impossible d'écrire le fichier %1 : %2.\nAucun fichier n'a été enregistré sous ce nom.").arg(localPath, reason))
{
}

namespace {

[[noreturn]] void WriteFailed(const QString& localPath, const QString& reason)
{
    throw EExportError(localPath, reason);
}

// An exact decimal as a grid shows it, straight from its units: "-1234,50". `out` has room
// for 24 characters plus the scale.
char* WriteDecimal(char* out, std::int64_t units, int scale)
{
    const bool negative = units < 0;
    // Negating through unsigned arithmetic also covers the lowest int64, whose magnitude has no
    // signed form; 24 characters hold its 20 digits.
    std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(units) : std::uint64_t(units);
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    const int count = int(end - digits);
    if (negative)
        *out++ = '-';
    // A scale of zero or less writes the integer digits alone, with no comma.
    if (scale <= 0) {
        std::memcpy(out, digits, size_t(count));
        return out + count;
    }
    // Example: units 5 with scale 3 has one digit, so "0," then two zeros then "5": "0,005".
    if (count <= scale) {
        *out++ = '0';
        *out++ = ',';
        std::memset(out, '0', size_t(scale - count));
        out += scale - count;
        std::memcpy(out, digits, size_t(count));
        return out + count;
    }
    // Example: units −123450 with scale 2: digits "123450", count 6, giving "-", "1234", ",",
    // "50".
    std::memcpy(out, digits, size_t(count - scale));
    out += count - scale;
    *out++ = ',';
    std::memcpy(out, digits + count - scale, size_t(scale));
    return out + scale;
}

// A Windows-1252 text as a field of the file: UTF-8, quoted when it must be. `out` has room
// for six bytes per byte of `win1252` and two (three bytes a character, quotes doubled).
char* WriteText(std::string_view win1252, char* out)
{
    if (!Csv::NeedsQuotes(win1252))
        return Win1252::WriteUtf8(win1252, out);
    // converted behind the place of the quoted field, then quoted into place
    char* converted = out + 3 * win1252.size() + 2;
    // Conversion takes at most 3n bytes, so starting at 3n+2 it ends within the 6n+2 of room; the
    // copy into utf8 is needed because quoting rewrites `out` up to that same end.
    const std::string utf8(converted, Win1252::WriteUtf8(win1252, converted));
    return Csv::WriteField(utf8, out);
}

// The file's bytes, written straight into a buffer that goes to the file a megabyte at a
// time: a million wallets make tens of millions of small pieces.
class TWriter {
public:
    static constexpr qsizetype Flush = 1 << 20;

    TWriter(LocalFiles::TAtomicFile& file, const QString& localPath) : FFile(file), FLocalPath(localPath)
    {
        // Records may run past Flush until the next Full check; the extra 4096 bytes take small
        // overruns without a resize.
        FBuffer.resize(Flush + 4096);
        FAt = FBuffer.data();
    }
    // Room for `n` more bytes.
    char* Room(qsizetype n)
    {
        // Growth keeps the bytes already written but may move the buffer, so FAt is rebuilt from
        // its offset; a pointer from an earlier Room is stale after a later one.
        const qsizetype used = FAt - FBuffer.constData();
        if (FBuffer.size() - used < n) {
            FBuffer.resize(used + n + Flush);
            FAt = FBuffer.data() + used;
        }
        return FAt;
    }
    // Callers write into the pointer Room returned and report the end here; no more than the n
    // bytes asked for may be written.
    void Wrote(char* end) { FAt = end; }
    void Put(char c)
    {
        *Room(1) = c;
        ++FAt;
    }
    void Put(std::string_view bytes)
    {
        char* at = Room(qsizetype(bytes.size()));
        if (!bytes.empty())
            std::memcpy(at, bytes.data(), bytes.size());
        FAt = at + bytes.size();
    }
    // Quoting at most doubles each byte and adds two quotes, hence room for 2n+2.
    void Field(std::string_view utf8) { Wrote(Csv::WriteField(utf8, Room(2 * qsizetype(utf8.size()) + 2))); }
    // Callers check this only after a whole record, so every write to the file but the last ends
    // at a line end.
    bool Full() const { return FAt - FBuffer.constData() >= Flush; }
    // Sends every byte since the last Write and starts over at the buffer's start; a failure
    // raises EExportError.
    void Write()
    {
        QString reason;
        if (!FFile.Write(FBuffer.constData(), FAt - FBuffer.constData(), &reason))
            WriteFailed(FLocalPath, reason);
        FAt = FBuffer.data();
    }

private:
    LocalFiles::TAtomicFile& FFile;
    // Held by reference: the path given to the constructor must outlive the writer.
    const QString& FLocalPath;
    QByteArray FBuffer;
    char* FAt = nullptr;
};

void PutText(TWriter& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    out.Field(std::string_view(utf8.constData(), size_t(utf8.size())));
}

/// shown − loaded, a null counting as zero; nothing when both are null.
QString Difference(const QVariant& shown, const QVariant& loaded, int scale)
{
    // Example: shown 12,50 and loaded 10,00 give 2,50; shown null and loaded 10,00 give minus ten;
    // both null give an empty field.
    if (!shown.isValid() && !loaded.isValid())
        return {};
    TBcdSum difference(scale);
    if (shown.isValid())
        difference.Add(shown.value<TBcd>());
    if (loaded.isValid())
        difference.Subtract(loaded.value<TBcd>());
    return difference.ToString(u',');
}

// Each amount field takes three columns, shown, loaded and difference; the order of titles built
// here must match the order line() writes values in.
bool ExportWithLoadedValues(const TClientDataSet& dataSet, const std::vector<TExportColumn>& columns, LocalFiles::TAtomicFile& file,
                            const QString& localPath, const std::function<bool(int)>& progress)
{
    TWriter out(file, localPath);
    out.Put(Csv::ByteOrderMark);
    std::vector<bool> amount;
    QStringList titles;
    for (const TExportColumn& column : columns) {
        const bool isAmount = dataSet.Fields(column.Field).DataType() == TFieldType::FMTBcd;
        amount.push_back(isAmount);
        titles.append(column.Title);
        if (isAmount)
            titles << LoadedValueTitle(column.Title) << DifferenceTitle(column.Title);
    }
    titles.append(PendingCorrectionTitle());
    for (qsizetype t = 0; t < titles.size(); ++t) {
        if (t > 0)
            out.Put(Csv::Separator);
        PutText(out, titles[t]);
    }
    out.Put(Csv::LineEnd);

    // one line: `shown(field)` is what the record shows, nothing for a deleted wallet's amounts
    const auto line = [&](std::uint32_t row, const std::function<QVariant(int)>& shown, const QString& pending) {
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c > 0)
                out.Put(Csv::Separator);
            const int f = columns[c].Field;
            const QVariant value = shown(f);
            PutText(out, value.isValid() ? FormatFieldValue(value) : QString());
            if (amount[c]) {
                // The loaded value comes from OriginalValue for every record, changed or not.
                const QVariant loaded = dataSet.OriginalValue(row, f);
                out.Put(Csv::Separator);
                PutText(out, loaded.isValid() ? FormatFieldValue(loaded) : QString());
                out.Put(Csv::Separator);
                PutText(out, Difference(value, loaded, dataSet.Fields(f).Size()));
            }
        }
        out.Put(Csv::Separator);
        PutText(out, pending);
        out.Put(Csv::LineEnd);
    };
    const int count = dataSet.Active() ? dataSet.RecordCount() : 0;
    // RecNo counts from 1 while r counts from 0, so the edited record is RecNo−1; −1 matches no
    // record.
    const int editing = dataSet.State() == TDataSetState::dsEdit ? dataSet.RecNo() - 1 : -1;
    for (int r = 0; r < count; ++r) {
        const std::uint32_t row = dataSet.RowAt(r);
        // the record being edited shows its edit buffer, as in the grid
        bool modified = dataSet.RowHasChange(r);
        // A record being edited with no logged change counts as modified as soon as one exported
        // field differs from its original; fields not exported are not compared.
        for (size_t c = 0; r == editing && !modified && c < columns.size(); ++c)
            modified = dataSet.ValueAt(r, columns[c].Field) != dataSet.OriginalValue(row, columns[c].Field);
        line(row, [&](int f) { return dataSet.ValueAt(r, f); }, modified ? ModifiedText() : QString());
        // Progress is reported only when the buffer is flushed; a false answer returns before
        // Commit, so the target file is not replaced.
        if (out.Full()) {
            out.Write();
            if (progress && !progress(r + 1))
                return false;
        }
    }
    if (dataSet.Active()) {
        // Deleted rows are no longer among the records, so they come from the change log after
        // them; their amounts are left empty, making each difference the loaded amount taken away,
        // and they do not count toward progress.
        for (const auto& [row, change] : dataSet.ChangeLog()) {
            if (!change.Deleted)
                continue;
            line(row, [&](int f) { return dataSet.Fields(f).DataType() == TFieldType::FMTBcd ? QVariant() : dataSet.StoredValue(row, f); },
                 DeletedText());
        }
    }
    out.Write();
    QString reason;
    if (!file.Commit(&reason))
        WriteFailed(localPath, reason);
    // The final report gives the record count, deleted lines not included.
    if (progress)
        progress(count);
    return true;
}

} // namespace

QString LoadedValueTitle(const QString& title)
{
    return QStringLiteral("%1 avant correction").arg(title);
}

QString DifferenceTitle(const QString& title)
{
    return QStringLiteral("%1 écart (corrigé - avant)").arg(title);
}

QString PendingCorrectionTitle()
{
    return QStringLiteral("Correction non validée");
}

QString ModifiedText()
{
    return QStringLiteral("modifié");
}

QString DeletedText()
{
    return QStringLiteral("supprimé");
}

bool ExportCsv(const TClientDataSet& dataSet, const std::vector<TExportColumn>& columns, const QString& localPath,
               const std::function<bool(int)>& progress, const TExportOptions& options)
{
    // Opening first makes an unwritable path fail before any record is formatted.
    LocalFiles::TAtomicFile file;
    QString reason;
    if (!file.Open(localPath, &reason))
        WriteFailed(localPath, reason);
    if (options.LoadedValues)
        return ExportWithLoadedValues(dataSet, columns, file, localPath, progress);

    TWriter out(file, localPath);
    out.Put(Csv::ByteOrderMark);
    for (size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            out.Put(Csv::Separator);
        const QByteArray title = columns[c].Title.toUtf8();
        out.Field(std::string_view(title.constData(), size_t(title.size())));
    }
    out.Put(Csv::LineEnd);

    const TRecordStore& store = dataSet.Store();
    const int count = dataSet.Active() ? dataSet.RecordCount() : 0;
    const int editing = dataSet.State() == TDataSetState::dsEdit ? dataSet.RecNo() - 1 : -1;
    std::vector<const TField*> fields;
    for (const TExportColumn& column : columns)
        fields.push_back(&dataSet.Fields(column.Field));
    // a text column stored as codes of its distinct values: each value converted and quoted
    // once, the first time a row holds it
    struct TCodedTexts {
        // Written[code] holds the quoted UTF-8 field for that code once Known[code] is set.
        std::vector<std::string> Written;
        std::vector<bool> Known;
    };
    std::vector<TCodedTexts> coded(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        const TFieldType type = fields[c]->DataType();
        const int f = columns[c].Field;
        // Only texts the store keeps as codes get a cache; an empty Known marks a column written
        // text by text.
        if ((type == TFieldType::String || type == TFieldType::Memo) && store.IsCoded(f)) {
            coded[c].Written.resize(store.CodeCount(f));
            coded[c].Known.resize(store.CodeCount(f));
        }
    }
    // 6n+2 is the room WriteText needs; the string is then cut back to the bytes written.
    const auto written = [](std::string_view win1252) {
        std::string field(6 * win1252.size() + 2, '\0');
        field.resize(size_t(WriteText(win1252, field.data()) - field.data()));
        return field;
    };
    for (int r = 0; r < count; ++r) {
        const std::uint32_t row = dataSet.RowAt(r);
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c > 0)
                out.Put(Csv::Separator);
            const int f = columns[c].Field;
            const TField& field = *fields[c];
            // Every column of that record goes through DisplayTextAt rather than the store,
            // whatever its type.
            if (r == editing) {
                // the record being edited shows its edit buffer
                const QByteArray text = dataSet.DisplayTextAt(r, f).toUtf8();
                out.Field(std::string_view(text.constData(), size_t(text.size())));
                continue;
            }
            // A null writes nothing; the separator already written leaves the field empty.
            if (store.IsNull(row, f))
                continue;
            switch (field.DataType()) {
            case TFieldType::Integer: {
                // 16 characters hold any int32 (at most 11) and 24 any int64 (at most 20).
                char* at = out.Room(16);
                out.Wrote(std::to_chars(at, at + 16, store.Int32(row, f)).ptr);
                break;
            }
            case TFieldType::Largeint: {
                char* at = out.Room(24);
                out.Wrote(std::to_chars(at, at + 24, store.Int64(row, f)).ptr);
                break;
            }
            case TFieldType::FMTBcd:
                // The room given is more than the 24 characters plus scale that WriteDecimal asks
                // for.
                out.Wrote(WriteDecimal(out.Room(26 + std::max(0, field.Size())), store.Int64(row, f), field.Size()));
                break;
            case TFieldType::String:
            case TFieldType::Memo: {
                TCodedTexts& cache = coded[c];
                if (!cache.Known.empty()) {
                    const std::uint32_t code = store.TextCode(row, f);
                    // The first row holding a code converts and quotes its text; later rows copy
                    // the cached bytes.
                    if (!cache.Known[code]) {
                        cache.Written[code] = written(store.TextOfCode(f, code));
                        cache.Known[code] = true;
                    }
                    out.Put(cache.Written[code]);
                    break;
                }
                const std::string_view text = store.Text(row, f);
                out.Wrote(WriteText(text, out.Room(6 * qsizetype(text.size()) + 2)));
                break;
            }
            // Any other type is written from its display text.
            default: {
                const QByteArray text = dataSet.DisplayTextAt(r, f).toUtf8();
                out.Field(std::string_view(text.constData(), size_t(text.size())));
                break;
            }
            }
        }
        out.Put(Csv::LineEnd);
        if (out.Full()) {
            out.Write();
            if (progress && !progress(r + 1))
                return false;
        }
    }
    out.Write();
    if (!file.Commit(&reason))
        WriteFailed(localPath, reason);
    if (progress)
        progress(count);
    return true;
}
