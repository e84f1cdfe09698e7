/*
 * A search bar laid over the top right of a data grid's viewport. It finds records whose named
 * fields contain the typed text and moves the dataset's cursor to them. Typing, Enter, Shift+Enter
 * and the arrow buttons all lead to Search. Search builds a TTextSearch over the fields from a
 * starting record index and, on a hit, commits any cell being typed before moving the cursor. The
 * bar filters its edit's keys and the grid's resize events, and a model reset clears the result
 * text.
 */
#include "platform/widgets/FindBar.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/TextSearch.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ErrorGuard.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

TFindBar::TFindBar(TDBGrid* grid, const QStringList& fieldNames)
    : QFrame(grid), FGrid(grid), FFieldNames(fieldNames), FEdit(new QLineEdit(this)), FResult(new QLabel(this))
{
    setObjectName(QStringLiteral("FindBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 2, 2);
    layout->setSpacing(3);
    auto* caption = new QLabel(QStringLiteral("Chercher :"), this);
    FEdit->setPlaceholderText(QStringLiteral("nom, prénom ou badge"));
    FEdit->setToolTip(QStringLiteral("Cherche parmi les porte-monnaie chargés, sans tenir compte des majuscules ni des accents.\n"
                                     "Entrée ou F3 : suivant ; Maj+Entrée ou Maj+F3 : précédent ; Échap : fermer."));
    FEdit->setMinimumWidth(150);
    caption->setBuddy(FEdit);
    // The minimum width fits the widest expected result, so the bar does not change size as the
    // counts change.
    FResult->setMinimumWidth(FResult->fontMetrics().horizontalAdvance(QStringLiteral("999 999 sur 999 999")));
    auto* previous = new QToolButton(this);
    previous->setText(QStringLiteral("▲"));
    previous->setToolTip(QStringLiteral("Précédent (Maj+F3)"));
    auto* next = new QToolButton(this);
    next->setText(QStringLiteral("▼"));
    next->setToolTip(QStringLiteral("Suivant (F3)"));
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Fermer (Échap)"));
    for (QToolButton* button : {previous, next, close})
        button->setAutoRaise(true);
    layout->addWidget(caption);
    layout->addWidget(FEdit);
    layout->addWidget(FResult);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(close);
    FEdit->installEventFilter(this);
    // The grid is watched only for its resizes, so the bar stays in the viewport's corner.
    grid->installEventFilter(this);
    // typing looks again from the current record on, which stays found while it matches
    connect(FEdit, &QLineEdit::textEdited, this, Guarded([this] {
        TClientDataSet* ds = FGrid->GridModel()->DataSet();
        // The start is one index before the current record (Step uses the current one). So on
        // record 5, index 4, typing searches from 3, and record 5 stays found while it matches.
        Search(ds && ds->Active() ? ds->RecNo() - 2 : -1, true);
    }));
    connect(previous, &QToolButton::clicked, this, Guarded(this, &TFindBar::FindPrevious));
    connect(next, &QToolButton::clicked, this, Guarded(this, &TFindBar::FindNext));
    connect(close, &QToolButton::clicked, this, Guarded(this, &TFindBar::Close));
    // a new load, a sort or a filter makes the last result stale
    connect(grid->GridModel(), &QAbstractItemModel::modelReset, FResult, &QLabel::clear);
    hide();
}

QString TFindBar::Result() const
{
    return FResult->text();
}

void TFindBar::Open()
{
    Place();
    show();
    raise();
    FEdit->setFocus(Qt::ShortcutFocusReason);
    FEdit->selectAll();
}

void TFindBar::Close()
{
    // the grid takes the focus before the bar hides: a focused bar that hides hands the focus
    // on to the next in the chain, and the grid takes that as a Tab to its next editable cell
    if (isAncestorOf(QApplication::focusWidget()))
        FGrid->setFocus(Qt::OtherFocusReason);
    hide();
}

void TFindBar::FindNext()
{
    Step(true);
}

void TFindBar::FindPrevious()
{
    Step(false);
}

void TFindBar::Step(bool forwards)
{
    // With nothing to look for, the request only opens the bar and focuses its edit.
    if (FEdit->text().trimmed().isEmpty()) {
        Open();
        return;
    }
    if (isHidden())
        Open();
    TClientDataSet* ds = FGrid->GridModel()->DataSet();
    // The current record's index is the start, so the search moves away from the current record.
    Search(ds && ds->Active() ? ds->RecNo() - 1 : -1, forwards);
}

void TFindBar::Search(int from, bool forwards)
{
    TClientDataSet* ds = FGrid->GridModel()->DataSet();
    // Blank text or a closed dataset clears the result instead of searching.
    if (FEdit->text().trimmed().isEmpty() || !ds || !ds->Active()) {
        FResult->clear();
        return;
    }
    std::vector<int> fields;
    // Field names the dataset lacks are skipped without notice.
    for (const QString& name : FFieldNames)
        if (const TField* field = ds->FindField(name))
            fields.push_back(field->Index());
    const TTextSearch::TResult found = TTextSearch(*ds, fields, FEdit->text()).Find(from, forwards);
    // A negative index means no match; the cursor stays where it is.
    if (found.RecIndex < 0) {
        FResult->setText(QStringLiteral("introuvable"));
        return;
    }
    FResult->setText(QStringLiteral("%1 sur %2").arg(found.Ordinal).arg(found.Count));
    // a cell being typed is committed first; a refused one keeps the cursor where it is
    if (!FGrid->PostEditor())
        return;
    // The search counts records from 0, and RecNo counts from 1.
    ds->SetRecNo(found.RecIndex + 1);
}

void TFindBar::Place()
{
    adjustSize();
    const QRect area = FGrid->viewport()->geometry();
    // The width is capped at the viewport's width, and the bar sits 2 pixels in from its right and
    // top edges.
    const int w = std::min(sizeHint().width(), area.width());
    setGeometry(area.right() - w - 2, area.top() + 2, w, sizeHint().height());
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is not consumed; the grid still handles it.
    if (watched == FGrid && event->type() == QEvent::Resize && isVisible())
        Place();
    if (watched == FEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
        switch (key->key()) {
        case Qt::Key_Escape:
            ErrorGuard::Run([this] { Close(); });
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Shift reverses the direction; it is read before the lambda runs.
            ErrorGuard::Run([this, shift] { shift ? FindPrevious() : FindNext(); });
            return true;
        default:
            break;
        }
    }
    // Other keys, and all events of the grid, go on as usual.
    return QFrame::eventFilter(watched, event);
}
