// The start-up offer of recovered corrections: its texts from the counts and the time, its
// three buttons with their keys, and "Abandonner…" counting only once confirmed.
#include "testsupport/TestDialogs.h"
#include "testsupport/TestPrefix.h"
#include "data/RecoveryStore.h"
#include "editor/RecoveryOffer.h"
#include "platform/widgets/Dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <deque>

namespace {

// A fixed recording time, with Wallets always modified + deleted; e.g. Summary(10, 2) counts 12
// wallets, the 12 that the abandon question shows.
TRecoverySummary Summary(int modified, int deleted)
{
    TRecoverySummary summary;
    summary.RecordedAt = QDateTime(QDate(2026, 12, 13), QTime(10, 42, 37));
    summary.Modified = modified;
    summary.Deleted = deleted;
    summary.Wallets = modified + deleted;
    return summary;
}

// Handles the modal boxes as they come, one step for each: a step takes the box when it is of
// its kind (the offer, or the plain question that follows it).
class TBoxes {
public:
    using TStep = std::function<void(QMessageBox*)>;
    // Queues a step for a TRecoveryOffer box. Question queues a step for any other QMessageBox.
    // Both return *this, so steps chain in the order the boxes will appear.
    TBoxes& Offer(TStep step)
    {
        FSteps.push_back({true, std::move(step)});
        return *this;
    }
    TBoxes& Question(TStep step)
    {
        FSteps.push_back({false, std::move(step)});
        return *this;
    }
    // Must be called before the blocking Ask: its modal loop drives the 5 ms timer. Each tick
    // looks at the active modal widget and runs the front step only if the box is visible and of
    // the step's kind, so each step runs once, in queued order. The timer stops and deletes itself
    // when the queue is empty.
    void Start()
    {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [this, poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box that is not shown yet, or of the other kind, is left for a later tick; e.g. a
            // Question step waits while the offer is still the active box.
            if (FSteps.empty() || !box || !box->isVisible() || FSteps.front().Offer != bool(qobject_cast<TRecoveryOffer*>(box)))
                return;
            // The step is copied and popped before it runs. Clicking Abandon can open the question
            // in a nested modal loop before step() returns, and the ticks in that loop must
            // already find the next step at the front.
            const TStep step = FSteps.front().Step;
            FSteps.pop_front();
            step(box);
            if (FSteps.empty()) {
                poll->stop();
                poll->deleteLater();
            }
        });
        poll->start(5);
    }
    // Tests check this after Ask returns, so a box that never appeared fails the test.
    bool Done() const { return FSteps.empty(); }

private:
    struct TEntry {
        bool Offer;
        TStep Step;
    };
    std::deque<TEntry> FSteps;
};

// QVERIFY returns only from this helper, so a null button fails the test without a click being
// sent.
void Click(QMessageBox* box, QAbstractButton* button)
{
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    Q_UNUSED(box);
}

} // namespace

class TestRecoveryOffer : public QObject {
    Q_OBJECT
private slots:
    // Scripted dialogs are off during each test, so Ask shows real boxes; cleanup sets Scripted
    // back to {true}.
    void init() { Dialogs::Scripted().Active = false; }
    void cleanup() { Dialogs::Scripted() = {true}; }

    // The rows cover the date as dd/MM/yyyy and the time as HH:mm, with the seconds (59) dropped.
    // They also cover singular against plural, a count of zero leaving its part out, and thousands
    // grouped with U+202F, e.g. 12345 + 1 = 12 346 wallets.
    void text_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<int>("modified");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("text");
        const QDateTime when(QDate(2026, 12, 13), QTime(10, 42, 59));
        QTest::newRow("both") << when << 10 << 2
                              << QStringLiteral("Des corrections non validées du 13/12/2026 à 10:42 ont été retrouvées : 12 porte-monnaie "
                                                "(10 modifiés, 2 supprimés). Voulez-vous les reprendre ?");
        // Midnight keeps its leading zeros: 00:05, and the day and month are 01/02.
        QTest::newRow("one modified") << QDateTime(QDate(2027, 2, 1), QTime(0, 5)) << 1 << 0
                                      << QStringLiteral("Des corrections non validées du 01/02/2027 à 00:05 ont été retrouvées : 1 porte-monnaie "
                                                        "(1 modifié). Voulez-vous les reprendre ?");
        QTest::newRow("deleted only") << when << 0 << 3
                                      << QStringLiteral("Des corrections non validées du 13/12/2026 à 10:42 ont été retrouvées : 3 porte-monnaie "
                                                        "(3 supprimés). Voulez-vous les reprendre ?");
        QTest::newRow("thousands") << when << 12345 << 1
                                   << QStringLiteral("Des corrections non validées du 13/12/2026 à 10:42 ont été retrouvées : 12\u202F346 porte-monnaie "
                                                     "(12\u202F345 modifiés, 1 supprimé). Voulez-vous les reprendre ?");
    }
    void text()
    {
        QFETCH(QDateTime, when);
        QFETCH(int, modified);
        QFETCH(int, deleted);
        QFETCH(QString, text);
        QCOMPARE(TRecoveryOffer::Text(when, modified, deleted), text);
    }

    void abandonQuestion()
    {
        // The question names the wallet count and the archive folder, and says the archive is kept
        // 30 days.
        QCOMPARE(TRecoveryOffer::AbandonQuestion(12, QStringLiteral("/home/alice/.local/share/tervane/maj-porte-monnaie/corrections")),
                 QStringLiteral("Abandonner les corrections non validées retrouvées (12 porte-monnaie) ? Elles ne seront pas reprises : "
                                "elles sont mises de côté dans un fichier d'archive du dossier "
                                "/home/alice/.local/share/tervane/maj-porte-monnaie/corrections, conservé 30 jours."));
    }

    // Exactly three buttons: Return picks Reprendre as the default button, and Escape picks Plus
    // tard as the escape button.
    void box()
    {
        TRecoveryOffer offer(Summary(10, 2));
        QCOMPARE(offer.windowTitle(), QStringLiteral("Tervane"));
        QCOMPARE(offer.text(), TRecoveryOffer::Text(Summary(10, 2).RecordedAt, 10, 2));
        QCOMPARE(offer.icon(), QMessageBox::Question);
        QCOMPARE(offer.buttons().size(), 3);
        QCOMPARE(offer.ResumeButton->text(), QStringLiteral("Reprendre"));
        QCOMPARE(offer.LaterButton->text(), QStringLiteral("Plus tard"));
        QCOMPARE(offer.AbandonButton->text(), QStringLiteral("Abandonner…"));
        QCOMPARE(offer.defaultButton(), offer.ResumeButton);
        QCOMPARE(offer.escapeButton(), offer.LaterButton);
    }

    // Each way of answering the offer, as the operator would.
    void answers_data()
    {
        // The answer names the way of answering; the expected TChoice is stored as an int so it
        // fits a test column.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("choice");
        QTest::newRow("Reprendre") << QStringLiteral("resume") << int(TRecoveryOffer::TChoice::Resume);
        QTest::newRow("Entrée") << QStringLiteral("return") << int(TRecoveryOffer::TChoice::Resume);
        QTest::newRow("Plus tard") << QStringLiteral("later") << int(TRecoveryOffer::TChoice::Later);
        QTest::newRow("Échap") << QStringLiteral("escape") << int(TRecoveryOffer::TChoice::Later);
        QTest::newRow("Abandonner…, Oui") << QStringLiteral("abandon") << int(TRecoveryOffer::TChoice::Abandon);
    }
    void answers()
    {
        QFETCH(QString, answer);
        QFETCH(int, choice);
        TBoxes boxes;
        QString question;
        boxes.Offer([&](QMessageBox* box) {
            // This cast holds because Offer steps run only on boxes that qobject_cast recognised
            // as a TRecoveryOffer.
            auto* offer = static_cast<TRecoveryOffer*>(box);
            if (answer == QStringLiteral("resume"))
                Click(box, offer->ResumeButton);
            else if (answer == QStringLiteral("later"))
                Click(box, offer->LaterButton);
            else if (answer == QStringLiteral("abandon"))
                Click(box, offer->AbandonButton);
            else
                QTest::keyClick(box, answer == QStringLiteral("return") ? Qt::Key_Return : Qt::Key_Escape);
        });
        // Only Abandonner… is followed by the Yes/No question; queueing it for the other answers
        // would leave Done() false.
        if (answer == QStringLiteral("abandon"))
            boxes.Question([&](QMessageBox* box) {
                question = box->text();
                Click(box, box->button(QMessageBox::Yes));
            });
        boxes.Start();
        // Ask blocks until the boxes are answered. The summary gives 10 modified and 2 deleted,
        // and /tmp/archives is the folder the question must name.
        QCOMPARE(int(TRecoveryOffer::Ask(nullptr, Summary(10, 2), QStringLiteral("/tmp/archives"))), choice);
        QVERIFY(boxes.Done());
        if (answer == QStringLiteral("abandon"))
            QCOMPARE(question, TRecoveryOffer::AbandonQuestion(12, QStringLiteral("/tmp/archives")));
    }

    // "Non" to the question brings the offer back: nothing is abandoned by a slip.
    void abandonRefusedOffersAgain()
    {
        // Offer, then question answered No, then the offer again, answered Plus tard: abandoning
        // takes the Yes, and No shows the offer once more.
        TBoxes boxes;
        int offers = 0;
        boxes.Offer([&](QMessageBox* box) {
                 ++offers;
                 Click(box, static_cast<TRecoveryOffer*>(box)->AbandonButton);
             })
            .Question([&](QMessageBox* box) {
                // No must be the default, so Return on the question never abandons.
                QCOMPARE(box->button(QMessageBox::No), box->defaultButton());
                Click(box, box->button(QMessageBox::No));
            })
            .Offer([&](QMessageBox* box) {
                ++offers;
                Click(box, static_cast<TRecoveryOffer*>(box)->LaterButton);
            });
        boxes.Start();
        QCOMPARE(TRecoveryOffer::Ask(nullptr, Summary(1, 0), QStringLiteral("/tmp/archives")), TRecoveryOffer::TChoice::Later);
        // Two offers prove that the refusal led back to the offer and not to a choice.
        QCOMPARE(offers, 2);
        QVERIFY(boxes.Done());
    }

    // Tests of the window answer the offer through the scripted dialogs.
    void scripted()
    {
        QStringList shown;
        // With scripted dialogs no box is shown: Answer true gives Resume and false gives Later,
        // and each offer text goes into shown. No question is asked, so an empty archive folder
        // does.
        Dialogs::Scripted() = {true, true, &shown};
        QCOMPARE(TRecoveryOffer::Ask(nullptr, Summary(2, 1), QString()), TRecoveryOffer::TChoice::Resume);
        Dialogs::Scripted().Answer = false;
        QCOMPARE(TRecoveryOffer::Ask(nullptr, Summary(2, 1), QString()), TRecoveryOffer::TChoice::Later);
        QCOMPARE(shown, QStringList(2, TRecoveryOffer::Text(Summary(2, 1).RecordedAt, 2, 1)));
    }
};

TERVANE_TEST_MAIN(TestRecoveryOffer)
#include "tst_recovery_offer.moc"
