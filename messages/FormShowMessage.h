#pragma once

#include "ui_FormShowMessage.h"

#include <QDialog>
#include <QString>
#include <memory>

/// The suite's modal message box: one text and "OK". Texts of up to 300 characters show in
/// the skin label; longer ones in the panel, the window widening (and growing) with them
/// within 380..600 × 190..400. Sizes are those of the window itself; the operator cannot
/// resize it. Esc does nothing: there is no cancel button. The designed components
/// (SkinLabel1, Panel1, BtnOK) are members under their layout names.
class TShowMessageForm : public QDialog, public Ui::TShowMessageForm {
    Q_OBJECT
public:
    explicit TShowMessageForm(QWidget* parent = nullptr);

    static constexpr int MinWidth = 380;
    static constexpr int MaxWidth = 600;
    static constexpr int MinHeight = 190;
    static constexpr int MaxHeight = 400;
    /// Longest text the skin label shows.
    static constexpr int LabelTextLimit = 300;

    /// Stores the text and lays the window out for it.
    void SetMessageText(const QString& Text);
    const QString& MessageText() const { return FMessageText; }

    /// Sets the window's size within its limits; "OK" keeps its distance to the bottom edge.
    void SetWindowSize(int Width, int Height);

public slots:
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString FMessageText;
    int FButtonBottomGap = 0;
};

/// The dialog ShowSuiteMessage shows for `Text`, laid out and not yet shown.
std::unique_ptr<TShowMessageForm> CreateSuiteMessageForm(const QString& Text);

/// Shows `Text` modally in the suite's message box and returns when it closes. While the
/// platform's boxes are scripted (Dialogs::Scripted()), the text is recorded instead.
void ShowSuiteMessage(const QString& Text);
