#pragma once
// A PDF read back as poppler's tools see it (package poppler-utils): its pages, their size,
// and the text of each, laid out as on the page.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace PdfText {

inline QString Run(const QString& tool, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(tool).isEmpty())
        qWarning("%s is missing (package poppler-utils)", qPrintable(tool));
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(tool, QString::fromLocal8Bit(process.readAllStandardError()));
    // no-break spaces inside amounts read as spaces
    return QString::fromUtf8(process.readAllStandardOutput()).replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
}

/// The text of page `page` (from 1), or of every page for 0.
inline QString Text(const QString& pdf, int page = 0)
{
    QStringList arguments{QStringLiteral("-layout")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return Run(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-"));
}

inline int Pages(const QString& pdf)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
                                          .match(Run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

/// Whether the pages are wider than high.
inline bool Landscape(const QString& pdf)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"), QRegularExpression::MultilineOption)
                                          .match(Run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() && m.captured(1).toDouble() > m.captured(2).toDouble();
}

/// The line of `text` that holds `needle`; empty when none does.
inline QString LineWith(const QString& text, const QString& needle)
{
    for (const QString& line : text.split(u'\n'))
        if (line.contains(needle))
            return line;
    return {};
}

/// Keeps a copy of a document when TERVANE_KEEP_REPORTS names a folder (for the pictures of the
/// README, rendered with pdftoppm).
inline void Keep(const QString& pdf, const QString& name)
{
    const QString folder = qEnvironmentVariable("TERVANE_KEEP_REPORTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QFile::remove(folder + u'/' + name);
    QFile::copy(pdf, folder + u'/' + name);
}

} // namespace PdfText
