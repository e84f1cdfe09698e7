/*
 * Builds and shows the suite's message dialog. The constructor measures the gap under "OK" once,
 * and SetWindowSize clamps the fixed size while keeping that gap. SetMessageText puts the text in
 * the label or, past the limit, in the panel, and grows the window for it. ShowSuiteMessage
 * creates the laid-out form and runs it modally unless the text is recorded instead.
 */
#include "messages/FormShowMessage.h"

#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ErrorGuard.h"

#include <QKeyEvent>

TShowMessageForm::TShowMessageForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ShowMessageForm"));
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    // The gap comes from the designed layout before any resize; geometry().bottom() is inclusive,
    // hence the extra 1.
    FButtonBottomGap = height() - BtnOK->geometry().bottom() - 1;
    SetWindowSize(width(), height());
    connect(BtnOK, &QPushButton::clicked, this, Guarded([this] { done(1); }));
}

void TShowMessageForm::SetWindowSize(int Width, int Height)
{
    setFixedSize(qBound(MinWidth, Width, MaxWidth), qBound(MinHeight, Height, MaxHeight));
    BtnOK->move(BtnOK->x(), height() - FButtonBottomGap - BtnOK->height());
}

void TShowMessageForm::SetMessageText(const QString& Text)
{
    FMessageText = Text;
    const int length = int(Text.size());
    if (length <= LabelTextLimit) {
        SkinLabel1->SetCaption(Text);
        return;
    }
    Panel1->setVisible(true);
    Panel1->setText(Text);
    // The width is half the length, clamped to its range. At 500 characters, 250 becomes 380. At
    // 1400 characters, 700 exceeds 600, so the width stays at 600 and the height grows by
    // (1400-600)/2 = 400, then clamps to 400.
    SetWindowSize(length / 2, height());
    Panel1->resize(width() - 10, Panel1->height());
    if (length / 2 > MaxWidth) {
        SetWindowSize(width(), (length - MaxWidth) / 2 + height());
        Panel1->resize(Panel1->width(), height() - 85);
    }
}

void TShowMessageForm::FormShow()
{
    // The result stays 0 until "OK" ends the dialog with done(1).
    setResult(0);
    BtnOK->setVisible(true);
    Panel1->setText(FMessageText);
}

void TShowMessageForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ErrorGuard::Run([this] { FormShow(); });
}

void TShowMessageForm::keyPressEvent(QKeyEvent* event)
{
    // Consuming a plain Esc keeps QDialog from rejecting, so only "OK" closes the box.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

std::unique_ptr<TShowMessageForm> CreateSuiteMessageForm(const QString& Text)
{
    auto form = std::make_unique<TShowMessageForm>();
    form->SetWindowSize(form->width(), 200);
    form->SetMessageText(Text);
    form->BtnOK->move(145, form->BtnOK->y());
    return form;
}

void ShowSuiteMessage(const QString& Text)
{
    if (Dialogs::RecordIfScripted(Text))
        return;
    auto form = CreateSuiteMessageForm(Text);
    form->exec();
}
