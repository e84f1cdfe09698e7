#pragma once

#include <QDateTime>
#include <QMessageBox>
#include <QString>

class QPushButton;
struct TRecoverySummary;

/// The offer, at start, of the corrections that a crash, a kill or a logout left unvalidated:
/// « Reprendre » loads them again, « Plus tard » keeps them for the next start, « Abandonner… »
/// sets them aside in an archive after one more question.
class TRecoveryOffer : public QMessageBox {
    Q_OBJECT
public:
    enum class TChoice { Resume, Later, Abandon };

    TRecoveryOffer(const TRecoverySummary& summary, QWidget* parent = nullptr);

    /// « Des corrections non validées du 13/12/2026 à 10:42 ont été retrouvées : 12 porte-monnaie
    /// (10 modifiés, 2 supprimés). Voulez-vous les reprendre ? »
    static QString Text(const QDateTime& recordedAt, int modified, int deleted);
    /// The question that « Abandonner… » asks before the corrections are set aside in `folder`.
    static QString AbandonQuestion(int wallets, const QString& folder);

    QPushButton* ResumeButton;
    QPushButton* LaterButton;
    QPushButton* AbandonButton;

    /// The button the box was closed with; « Plus tard » for Esc and the window's close box.
    TChoice Choice() const;

    /// Shows the offer until the operator chooses; « Abandonner… » counts only once confirmed
    /// (a refusal shows the offer again). With the dialogs scripted (tests), the offer's text
    /// is recorded and the scripted answer is Resume for yes, Later for no.
    static TChoice Ask(QWidget* parent, const TRecoverySummary& summary, const QString& archiveFolder);
};
