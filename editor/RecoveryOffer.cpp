/*
 * Shows, at start, the question whether to resume recovered unvalidated corrections, and turns the
 * operator's answer into a TChoice. The constructor builds the box's text through Text and adds
 * three buttons whose pointers Choice compares with the clicked one. Ask builds a new box each
 * round and returns Abandon only after AbandonQuestion is confirmed; otherwise it shows the offer
 * again. When dialogs are scripted, Ask records the text and shows no box.
 */
#include "editor/RecoveryOffer.h"

#include "data/RecoveryStore.h"
#include "platform/widgets/Dialogs.h"

#include <QDir>
#include <QLocale>
#include <QPushButton>

namespace {

QString Number(qint64 n)
{
    return QLocale(QLocale::French).toString(n);
}

QString Counted(int n, const QString& word)
{
    // The plural is one appended s, only above 1: Counted(10, "modifié") gives "10 modifiés",
    // while Counted(1, ...) stays singular.
    return Number(n) + u' ' + word + (n > 1 ? QStringLiteral("s") : QString());
}

} // namespace

TRecoveryOffer::TRecoveryOffer(const TRecoverySummary& summary, QWidget* parent)
    : QMessageBox(QMessageBox::Question, QStringLiteral("Tervane"), Text(summary.RecordedAt, summary.Modified, summary.Deleted),
                  QMessageBox::NoButton, parent)
{
    ResumeButton = addButton(QStringLiteral("Reprendre"), QMessageBox::AcceptRole);
    LaterButton = addButton(QStringLiteral("Plus tard"), QMessageBox::RejectRole);
    AbandonButton = addButton(QStringLiteral("Abandonner…"), QMessageBox::DestructiveRole);
    setDefaultButton(ResumeButton);
    // Esc and the close box give Later, the same answer Choice returns for any button other than
    // Resume and Abandon.
    setEscapeButton(LaterButton);
}

QString TRecoveryOffer::Text(const QDateTime& recordedAt, int modified, int deleted)
{
    QStringList parts;
    if (modified > 0)
        parts.append(Counted(modified, QStringLiteral("modifié")));
    if (deleted > 0)
        parts.append(Counted(deleted, QStringLiteral("supprimé")));
    // With 10 modified and 2 deleted, %3 is 12, summed as qint64, and %4 reads "10 modifiés, 2
    // supprimés".
    return QStringLiteral("Des corrections non validées du %1 à %2 ont été retrouvées : %3 porte-monnaie (%4). Voulez-vous les reprendre ?")
        .arg(recordedAt.toString(QStringLiteral("dd/MM/yyyy")), recordedAt.toString(QStringLiteral("HH:mm")),
             Number(qint64(modified) + deleted), parts.join(QStringLiteral(", ")));
}

QString TRecoveryOffer::AbandonQuestion(int wallets, const QString& folder)
{
    return QStringLiteral("Abandonner les corrections non validées retrouvées (%1 porte-monnaie) ? Elles ne seront pas reprises : "
                          "elles sont mises de côté dans un fichier d'archive du dossier %2, conservé %3 jours.")
        .arg(Number(wallets), QDir::toNativeSeparators(folder))
        .arg(TRecoveryStore::ArchiveDays);
}

TRecoveryOffer::TChoice TRecoveryOffer::Choice() const
{
    if (clickedButton() == ResumeButton)
        return TChoice::Resume;
    if (clickedButton() == AbandonButton)
        return TChoice::Abandon;
    return TChoice::Later;
}

TRecoveryOffer::TChoice TRecoveryOffer::Ask(QWidget* parent, const TRecoverySummary& summary, const QString& archiveFolder)
{
    const QString text = Text(summary.RecordedAt, summary.Modified, summary.Deleted);
    if (Dialogs::Scripted().Active) {
        Dialogs::RecordIfScripted(text);
        // The scripted path never yields Abandon.
        return Dialogs::Scripted().Answer ? TChoice::Resume : TChoice::Later;
    }
    for (;;) {
        TRecoveryOffer offer(summary, parent);
        offer.exec();
        const TChoice choice = offer.Choice();
        if (choice != TChoice::Abandon || Dialogs::AskYesNo(parent, AbandonQuestion(summary.Wallets, archiveFolder)))
            return choice;
    }
}
