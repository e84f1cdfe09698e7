// Every caption of every window fits the room its control gives it, in the fonts the program
// ships with (Liberation Sans standing in for the layouts' fonts), measured as Qt draws it:
// labels and skin labels, check boxes, buttons and group box titles of the wallet window and
// its frames, the multi-choice dialog, the search dialog and the suite's message box, each
// in the state the operator sees it.
#include "common/Globals.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TestDialogs.h"
#include "testsupport/TestPrefix.h"
#include "data/UDBExpressConnection.h"
#include "editor/FoemMAJData.h"
#include "filters/QRVCheckListBox.h"
#include "messages/FormShowMessage.h"
#include "platform/widgets/Dialogs.h"
#include "selection/FrameSelectIndiv.h"
#include "selection/FrameSelection.h"
#include "selection/SearchIndivGridUnit.h"
#include "selection/Selection.h"
#include "skin/ACTIVESKINLib_TLB.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

namespace {

// The style option a control's own paint event draws with (its filler is protected).
template <typename TWidget, typename TOption>
TOption PaintOption(const TWidget* widget)
{
    struct TAccess : TWidget {
        using TWidget::initStyleOption;
    };
    TOption option;
    (widget->*(&TAccess::initStyleOption))(&option);
    return option;
}

// "Window > Frame > Control": the object names from the window down.
QString PathOf(const QWidget* widget)
{
    QStringList names;
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (!w->objectName().isEmpty())
            names.prepend(w->objectName());
    return names.join(QStringLiteral(" > "));
}

// Whether `widget` paints all of its rectangle, hiding what lies below it. Labels, check
// boxes and group boxes paint only their text and lines.
bool Opaque(const QWidget* widget)
{
    return widget->autoFillBackground() || widget->testAttribute(Qt::WA_OpaquePaintEvent) || qobject_cast<const QComboBox*>(widget)
        || qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPushButton*>(widget)
        || qobject_cast<const QAbstractScrollArea*>(widget);
}

// Whether the text drawn at `text` (the widget's coordinates) shows whole: inside its
// parent, and under no opaque sibling stacked above the widget.
bool Uncovered(const QWidget* widget, const QRect& text)
{
    const QWidget* parent = widget->parentWidget();
    if (!parent || widget->isWindow())
        return true;
    const QRect drawn = text.translated(widget->pos());
    if (!parent->rect().contains(drawn))
        return false;
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(widget) + 1; i < siblings.size(); ++i) {
        const auto* sibling = qobject_cast<const QWidget*>(siblings[i]);
        if (sibling && !sibling->isWindow() && sibling->isVisibleTo(parent) && Opaque(sibling) && sibling->geometry().intersects(drawn))
            return false;
    }
    return true;
}

struct TCaption {
    QString Text;
    QRect Room;  ///< where the style draws it
    QRect Drawn; ///< where the text lands there, laid out as the style lays it out
};

// The caption of a control that has one, shown, with its room and its need.
std::optional<TCaption> CaptionOf(const QWidget* widget)
{
    const QFontMetrics metrics(widget->font());
    QStyle* style = widget->style();
    const auto measure = [&](const QString& text, QRect room, int flags) -> std::optional<TCaption> {
        if (text.isEmpty())
            return std::nullopt;
        return TCaption{text, room, metrics.boundingRect(room, flags, text)};
    };
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        // QLabel's own arithmetic: margin, then the indent a framed label takes by default
        QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        int indent = label->indent();
        if (indent < 0 && label->frameWidth() > 0)
            indent = metrics.horizontalAdvance(u'x') / 2;
        if (indent > 0) {
            if (label->alignment() & Qt::AlignLeft)
                room.setLeft(room.left() + indent);
            if (label->alignment() & Qt::AlignRight)
                room.setRight(room.right() - indent);
        }
        return measure(label->text(), room, int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0));
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
        const QStyleOptionButton option = PaintOption<QCheckBox, QStyleOptionButton>(box);
        return measure(box->text(), style->subElementRect(QStyle::SE_CheckBoxContents, &option, box),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic);
    }
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        const QStyleOptionButton option = PaintOption<QPushButton, QStyleOptionButton>(button);
        return measure(button->text(), style->subElementRect(QStyle::SE_PushButtonContents, &option, button),
                       Qt::AlignCenter | Qt::TextShowMnemonic);
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        if (group->title().isEmpty())
            return std::nullopt;
        // the style sizes the title's place from the text (in the title's own font): the
        // frame's right edge is its limit
        const QStyleOptionGroupBox option = PaintOption<QGroupBox, QStyleOptionGroupBox>(group);
        const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        const QRect frame = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group);
        return TCaption{group->title(), QRect(title.topLeft(), QPoint(frame.right() - 1, title.bottom())), title};
    }
    return std::nullopt;
}

// Every shown control of `window` whose caption does not fit, one line each.
QStringList Clipped(QWidget* window)
{
    QStringList found;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : std::as_const(widgets)) {
        if (!widget->isVisibleTo(window))
            continue;
        const std::optional<TCaption> caption = CaptionOf(widget);
        if (!caption)
            continue;
        const QSize needed = caption->Drawn.size();
        const QSize room = caption->Room.size();
        if (needed.width() > room.width() || needed.height() > room.height())
            found.append(QStringLiteral("%1 « %2 » needs %3x%4, has %5x%6")
                             .arg(PathOf(widget), caption->Text)
                             .arg(needed.width())
                             .arg(needed.height())
                             .arg(room.width())
                             .arg(room.height()));
        else if (!Uncovered(widget, caption->Drawn))
            found.append(QStringLiteral("%1 « %2 » is partly hidden at %3,%4 %5x%6 (in its parent)")
                             .arg(PathOf(widget), caption->Text)
                             .arg(caption->Drawn.x() + widget->x())
                             .arg(caption->Drawn.y() + widget->y())
                             .arg(needed.width())
                             .arg(needed.height()));
    }
    return found;
}

} // namespace

class TestCaptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // the layouts are measured in the shipped fonts, never in a fallback
        for (const char* family : {"MS Sans Serif", "Arial"}) {
            const QFontInfo info{QFont(QString::fromLatin1(family), 8)};
            QCOMPARE(info.family(), QStringLiteral("Liberation Sans"));
        }
    }

    // The measure itself: a caption one pixel too wide, or a wrapped line too many, is caught;
    // one that fits is not.
    void measureCatchesAClippedCaption()
    {
        QWidget window;
        window.setObjectName(QStringLiteral("Window"));
        window.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
        auto* label = new QLabel(QStringLiteral("Trimestre"), &window);
        label->setObjectName(QStringLiteral("Label"));
        auto* skin = new TSkinLabel(&window);
        skin->setObjectName(QStringLiteral("Skin"));
        skin->SetCaption(QStringLiteral("1 individu"));
        // the advance in fractions of a pixel: a label as wide as its rounded-down advance wraps
        const int labelWidth = int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text())));
        const int skinWidth = int(std::ceil(QFontMetricsF(skin->font()).horizontalAdvance(skin->Caption())));
        label->setGeometry(8, 8, labelWidth, 13);
        skin->setGeometry(8, 30, skinWidth, 17);
        window.resize(200, 100);
        QVERIFY2(Clipped(&window).isEmpty(), qPrintable(Clipped(&window).join(u'\n')));

        label->resize(labelWidth - 1, 13);
        // the skin label wraps: its second word falls on a line it has no height for
        skin->resize(skinWidth - 1, 17);
        const QStringList clipped = Clipped(&window);
        QCOMPARE(clipped.size(), 2);
        QVERIFY2(clipped[0].startsWith(QStringLiteral("Window > Label « Trimestre » needs")), qPrintable(clipped[0]));
        QVERIFY2(clipped[1].startsWith(QStringLiteral("Window > Skin « 1 individu » needs")), qPrintable(clipped[1]));

        // a control stacked above it hides the end of the caption
        label->resize(labelWidth, 13);
        skin->resize(skinWidth, 17);
        auto* combo = new QPushButton(&window);
        combo->setGeometry(8 + labelWidth - 4, 4, 60, 21);
        combo->show();
        QCOMPARE(Clipped(&window).size(), 1);
    }

    void everyWindowAsTheOperatorSeesIt()
    {
        TERVANE_DATABASE(db, TTestDatabase::TContent::Demo);
        // the suite's folder, where the configuration is written
        TTestPrefix prefix;
        QVERIFY(QDir().mkpath(prefix.Local(QStringLiteral("C:\\Tervane"))));
        QStringList shown;
        Dialogs::Scripted().Shown = &shown;
        auto module = std::make_unique<TDBExpressConnection>(nullptr);
        db->Configure(*module->Database);
        SharedSQLConnection = module->Database;
        auto window = std::make_unique<TFMAJData>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QStringList clipped = Clipped(window.get());

        // each selector's dialog, then the selector saying that not all are chosen
        TFrame_SelectIndiv* population = window->Frame_SelectIndiv1;
        for (TFrameSelect* selector : {population->FSelectEtablissement, population->FSelectRegime, population->FSelectDivision}) {
            bool seen = false;
            WhenModal<TFormSelection>([&](TFormSelection* form) {
                seen = true;
                clipped += Clipped(form);
                TQRVCheckListBox* list = form->QRVDatasetCheckListBox1;
                list->setFocus();
                list->setCurrentRow(0);
                QTest::keyClick(list, Qt::Key_Space);
                QTest::mouseClick(form->Valider, Qt::LeftButton);
            });
            QTest::mouseClick(selector->BtnSelect, Qt::LeftButton);
            QVERIFY(seen);
            QCOMPARE(selector->LabelTous->Caption(), QStringLiteral("Sélection"));
        }
        clipped += Clipped(window.get());

        // the search dialog as "..." opens it
        bool searched = false;
        WhenModal<TFormSearchIndivGrid>([&](TFormSearchIndivGrid* form) {
            searched = true;
            QCOMPARE(form->Annuler->text(), QStringLiteral("Aucun"));
            clipped += Clipped(form);
        });
        QTest::mouseClick(population->ButtonOneIndiv, Qt::LeftButton);
        QVERIFY(searched);

        // the suite's message box, with a message of the search dialog
        auto message = CreateSuiteMessageForm(QStringLiteral("Aucun enregistrement ne correspond à ce badge"));
        message->show();
        QVERIFY(QTest::qWaitForWindowExposed(message.get()));
        clipped += Clipped(message.get());

        window.reset();
        module.reset();
        SharedSQLConnection = nullptr;
        Dialogs::Scripted().Shown = nullptr;
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'\n')));
        clipped.removeDuplicates();
        QVERIFY2(clipped.isEmpty(), qPrintable(u'\n' + clipped.join(u'\n')));
    }
};

TERVANE_TEST_MAIN(TestCaptions)
#include "tst_captions.moc"
